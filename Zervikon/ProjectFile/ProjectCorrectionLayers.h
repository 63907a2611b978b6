#pragma once
// What the correction overlay of each scan page holds: the marks that draw on it, the score labels,
// the header annotations and footers, and the curl numbers. Reads the project only, and the
// linking sets and question ranges from the given linking values (worked out for the call when
// only a project is given).
#include "Zervikon/PDF/ScanScoreLabel.h"
#include "Zervikon/PDF/PageCorrections.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {
class LinkingValues;
struct Project;
struct Student;

namespace ProjectCorrectionLayers {

// The overlay of every requested page on which anything lands. `forOverprint`: the header values
// the export options put on paper, and labels for questions not attempted only where they have a
// linked region. Reads the preference "numberGradingCurls".
QHash<PageRef, PageCorrections> pageCorrections(const Project& project, const QSet<PageRef>& pages, bool forOverprint,
                                                bool includeProvisionalGrade,
                                                const std::optional<QString>& referenceName);
QHash<PageRef, PageCorrections> pageCorrections(const LinkingValues& linking, const QSet<PageRef>& pages,
                                                bool forOverprint, bool includeProvisionalGrade,
                                                const std::optional<QString>& referenceName);
// The score labels of one student that land on the requested pages.
QList<ScanScoreLabel> scanScoreLabels(const Project& project, const Student& student, const QSet<PageRef>& on,
                                      bool forOverprint);
QList<ScanScoreLabel> scanScoreLabels(const LinkingValues& linking, const Student& student, const QSet<PageRef>& on,
                                      bool forOverprint);
// The student's assigned pages in linking-set order (pages in no set are left out).
QList<PageRef> scorePages(const Project& project, const Student& student);
QList<PageRef> scorePages(const LinkingValues& linking, const Student& student);
// The page that takes the score of a question without a linked region, within `within`.
std::optional<PageRef> unframedCorrectionPage(const Project& project, const Student& student, const QString& number,
                                              const QSet<PageRef>& within);
// Fixes on the student (a copy the caller writes back) the page of the score of a question
// without a linked region, when `page` is one of its score pages and no placement on a score page
// exists yet: the unframed correction page, else `page`, without an origin.
void rememberUnframedScore(const Project& project, const PageRef& page, const QString& number, Student& student);
void rememberUnframedScore(const LinkingValues& linking, const PageRef& page, const QString& number, Student& student);

} // namespace ProjectCorrectionLayers
} // namespace zv
