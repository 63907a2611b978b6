#pragma once
// Where the questions lie on one student's scan pages.
#include "Zervikon/Model/PageAnalysis.h"
#include "Zervikon/Model/ScanQuestionRange.h"
#include "Zervikon/Model/Student.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {
struct Project;

class StudentQuestionPlacement {
public:
    // The student, the pages to place on (in the order given), the question labels in question
    // order, the recognition results per page and the labels suppressed per page.
    StudentQuestionPlacement(Student student, QList<PageRef> pages, QList<QString> questionNumbers,
                             QMap<PageRef, PageAnalysis> analyses, QMap<PageRef, QSet<QString>> suppressedPages);

    // The question's linked region on the pages; none when its work is marked missing or it has
    // no link there.
    std::optional<ScanQuestionRange> linkedRange(const QString& question) const;
    // A region proposed from recognised question markers.
    std::optional<ScanQuestionRange> proposedRange(const QString& question) const;

private:
    QList<PageRef> pagesFor(const QString& question) const;

    Student student_;
    QList<PageRef> pages_;
    QList<QString> questionNumbers_;
    QMap<PageRef, PageAnalysis> analyses_;
    QMap<PageRef, QSet<QString>> suppressedPages_;
};

// The placement of one student's questions on the given pages, from the project's questions,
// recognition results and suppressed pages.
StudentQuestionPlacement studentQuestionPlacement(const Project& project, const Student& student,
                                                  const QList<PageRef>& pages);

} // namespace zv
