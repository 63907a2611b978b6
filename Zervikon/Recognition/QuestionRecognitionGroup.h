#pragma once
// The pages recognised together in one question recognition run: one student's pages (or the
// rest of a page set that belongs to no student), with what the teacher already linked on them.
#include "Zervikon/Model/PageAnalysis.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <stop_token>

namespace zv {
class LinkingValues;
struct Project;

struct QuestionRecognitionGroup {
    // The student's upper-case UUID, or "set-<SCAN-UUID>-<page index>" of the first page of a
    // page set without a student.
    QString id;
    QList<PageRef> pages;           // in reading order
    QMap<QString, PageRef> known;   // per question, the page where its linked range begins
    QMap<QString, QRectF> anchors;  // per question, the anchor of that start
    QSet<PageRef> framedPages;      // every page with a part of a linked range of the student
    QSet<QString> missingWork;      // the questions marked as missing work

    // The groups of a project: students in roster order, then the untaken rest of each page set
    // in display order. A page belongs to the first group that takes it; pages in no set take no
    // part.
    static QList<QuestionRecognitionGroup> groups(const Project& project);
    static QList<QuestionRecognitionGroup> groups(const LinkingValues& linking);

    // The group's pages prepared for recognition, in order; pages whose scan is missing or does
    // not open, and pages that do not exist or cannot be rendered, are left out. Throws
    // CancellationError when stopped (checked before each page) and every other failure.
    // Whether the page is the front of an exam sheet: the first page of the confirmed sheet that
    // holds it; outside confirmed sheets, a front when its recognised header has a name field,
    // else unknown.
    static std::optional<bool> sheetFront(const ScanFile& scan, const PageRef& page, const PageAnalysis* analysis);

    // One page of `scan` (its opened `document`) prepared, its margin labels read against
    // `questions`; none when the page does not exist or cannot be rendered. Throws
    // CancellationError and every other failure.
    static std::optional<LocalQuestionRecognition::Page> preparePage(const ScanFile& scan, const pdf::Document& document,
                                                                     const PageRef& page, const PageAnalysis* analysis,
                                                                     const QList<QString>& questions = {},
                                                                     std::stop_token stop = {});

    QList<LocalQuestionRecognition::Page> prepare(const QList<ScanFile>& scans, const QMap<PageRef, PageAnalysis>& ocr,
                                                  const QList<QString>& questions = {}, std::stop_token stop = {}) const;

    friend bool operator==(const QuestionRecognitionGroup& a, const QuestionRecognitionGroup& b)
    {
        return a.id == b.id && a.pages == b.pages && a.known == b.known && exactlyEqual(a.anchors, b.anchors) &&
               a.framedPages == b.framedPages && a.missingWork == b.missingWork;
    }
};

} // namespace zv
