/*
 * Splits a project's pages into recognition groups and prepares each group's pages for the local
 * recogniser. Grouping first gives every student the pages they own, then collects what is left of
 * each page set, and one shared set of taken pages keeps a page out of a second group. For
 * students it also works out where linked questions start, so a run knows what is already settled.
 * Preparation opens each scan at most once and skips pages that cannot be used, while cancellation
 * and unexpected errors reach the caller.
 */
#include "Zervikon/Recognition/QuestionRecognitionGroup.h"

#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QHash>

namespace zv {

namespace {

// The size of the anchor put at a linked range's top-left corner when no known anchor lies in it.
constexpr double cornerAnchorWidth = 0.025;
constexpr double cornerAnchorHeight = 0.012;

// Edges may coincide, so a rectangle lies within itself. Both sides are normalized first because a
// QRectF with negative width or height would otherwise compare with left and right swapped.
bool liesWithin(const QRectF& inner, const QRectF& outer)
{
    const QRectF a = inner.normalized(), b = outer.normalized();
    return a.left() >= b.left() && a.right() <= b.right() && a.top() >= b.top() && a.bottom() <= b.bottom();
}

QString upperUuid(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

QList<QuestionRecognitionGroup> QuestionRecognitionGroup::groups(const Project& project)
{
    return groups(LinkingValues(project));
}

// The display order of the page sets decides the order of the pages inside a group, and the roster
// decides which student is served first. A student's pages that are in no set never enter the
// reading list and so are dropped.
QList<QuestionRecognitionGroup> QuestionRecognitionGroup::groups(const LinkingValues& linking)
{
    const Project& project = linking.project();
    const QList<QList<PageRef>> sets = linking.groups();
    QList<PageRef> reading;
    for (const QList<PageRef>& set : sets)
        reading += set;
    QList<QString> numbers;
    numbers.reserve(project.questions.size());
    for (const Question& q : project.questions)
        numbers.append(q.number);
    const QMap<PageRef, QSet<QString>> suppressed =
        project.suppressedStudentQuestionPages.value_or(QMap<PageRef, QSet<QString>>());
    // Shared by both loops below: a page claimed by two students goes to the earlier one, and a
    // page listed twice in the sets is added once.
    QSet<PageRef> taken;

    QList<QuestionRecognitionGroup> result;
    for (const Student& student : project.students) {
        const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
        QuestionRecognitionGroup group;
        for (const PageRef& page : reading)
            if (own.contains(page) && !taken.contains(page)) {
                taken.insert(page);
                group.pages.append(page);
            }
        // A student without any remaining page gets no group at all, so callers cannot count on
        // one group per student.
        if (group.pages.isEmpty())
            continue;
        const StudentQuestionPlacement placement(student, group.pages, numbers, project.ocr, suppressed);
        group.id = upperUuid(student.id);
        for (const QString& number : numbers)
            if (student.isMissingWork(number))
                group.missingWork.insert(number);
        // Only questions with a linked range that has at least one part are recorded; known and
        // anchors therefore hold the same question numbers.
        for (const QString& number : numbers) {
            const auto range = placement.linkedRange(number);
            if (!range || range->parts.isEmpty())
                continue;
            const ScanFragment& first = range->parts.front();
            group.known.insert(number, first.page);
            for (const PageRef& page : range->fragmentPages)
                group.framedPages.insert(page);

            std::optional<QRectF> anchor;
            // A saved anchor counts only if the student's saved start page is the page where the
            // range begins. The contains() test is needed because value() returns a default
            // PageRef for a question without an entry.
            if (student.questionAnchors && student.questionPages.value(number) == first.page &&
                student.questionPages.contains(number)) {
                const auto saved = student.questionAnchors->constFind(number);
                if (saved != student.questionAnchors->cend() && liesWithin(*saved, first.bounds))
                    anchor = *saved;
            }
            // Second choice: the anchor that recognition stored for this question on the same
            // page, again only if it lies inside the first part of the range.
            if (!anchor) {
                const auto analysis = project.ocr.constFind(first.page);
                if (analysis != project.ocr.cend() && analysis->recognizedQuestionAnchors) {
                    const auto recognised = analysis->recognizedQuestionAnchors->constFind(number);
                    if (recognised != analysis->recognizedQuestionAnchors->cend() && liesWithin(*recognised, first.bounds))
                        anchor = *recognised;
                }
            }
            // Last resort, a small box at the top-left corner, cut to the part's own size. A part
            // 0.01 wide and 0.2 high gets an anchor of 0.01 by 0.012.
            if (!anchor)
                anchor = QRectF(first.bounds.x(), first.bounds.y(), std::min(first.bounds.width(), cornerAnchorWidth),
                                std::min(first.bounds.height(), cornerAnchorHeight));
            group.anchors.insert(number, *anchor);
        }
        result.append(std::move(group));
    }

    // Must run after the student loop, since it takes whatever that loop left. These groups carry
    // pages and an id only; their links, anchors and missing work stay empty.
    for (const QList<PageRef>& set : sets) {
        QuestionRecognitionGroup group;
        for (const PageRef& page : set)
            if (!taken.contains(page)) {
                taken.insert(page);
                group.pages.append(page);
            }
        if (group.pages.isEmpty())
            continue;
        const PageRef& first = group.pages.front();
        // The first remaining page names the group: if pages 0 to 2 of a scan went to students,
        // the id ends in "-3". It can thus change when pages are assigned.
        group.id = QStringLiteral("set-%1-%2").arg(upperUuid(first.scanID)).arg(first.pageIndex);
        result.append(std::move(group));
    }
    return result;
}

std::optional<bool> QuestionRecognitionGroup::sheetFront(const ScanFile& scan, const PageRef& page,
                                                        const PageAnalysis* analysis)
{
    // Confirmed sheets outrank the header: for a sheet holding pages 4 and 5, page 4 gives true
    // and page 5 gives false, even if page 5 has a recognised name.
    for (const QList<qint64>& sheet : scan.confirmedExamSheetGroups())
        if (sheet.contains(page.pageIndex))
            return sheet.front() == page.pageIndex;
    if (analysis && analysis->examHeader && analysis->examHeader->name)
        return true;
    // A missing name does not prove a back side, so the answer stays open instead of false.
    return std::nullopt;
}

QList<LocalQuestionRecognition::Page> QuestionRecognitionGroup::prepare(const QList<ScanFile>& scans,
                                                                        const QMap<PageRef, PageAnalysis>& ocr,
                                                                        const QList<QString>& questions,
                                                                        std::stop_token stop) const
{
    // Holds pointers into `scans`, which must stay unchanged during the call. If two scans share
    // an id, the first one counts.
    QHash<QUuid, const ScanFile*> byID;
    for (const ScanFile& scan : scans)
        if (!byID.contains(scan.id))
            byID.insert(scan.id, &scan);
    // Keeps documents that failed to open as well, so a bad scan is tried once and not again for
    // each of its pages.
    QHash<QUuid, pdf::Document> opened;

    QList<LocalQuestionRecognition::Page> prepared;
    for (const PageRef& page : pages) {
        throwIfCancelled(stop);
        const ScanFile* scan = byID.value(page.scanID);
        if (!scan)
            continue;
        auto document = opened.find(page.scanID);
        if (document == opened.end())
            document = opened.insert(page.scanID, pdf::Document::open(scan->data()));
        if (!document->isValid() || document->isLocked())
            continue;

        const auto analysis = ocr.constFind(page);
        // A page without analysis is still prepared; the null pointer only means that there are no
        // text boxes or header to pass on.
        if (auto p = preparePage(*scan, *document, page, analysis != ocr.cend() ? &*analysis : nullptr, questions, stop))
            prepared.append(std::move(*p));
    }
    return prepared;
}

std::optional<LocalQuestionRecognition::Page> QuestionRecognitionGroup::preparePage(const ScanFile& scan,
                                                                                   const pdf::Document& document,
                                                                                   const PageRef& page,
                                                                                   const PageAnalysis* analysis,
                                                                                   const QList<QString>& questions,
                                                                                   std::stop_token stop)
{
    const std::optional<QList<PDFTextBox>> boxes = analysis ? analysis->boxes : std::nullopt;
    try {
        return LocalQuestionRecognition::prepare(page, document, boxes, sheetFront(scan, page, analysis), questions,
                                                 stop);
    } catch (const PDFSupportError& error) {
        // These two cases concern a single page, so the page is left out and the group goes on.
        // Any other PDF error ends the whole preparation.
        if (error.errorCase() != PDFSupportError::Case::pageUnavailable &&
            error.errorCase() != PDFSupportError::Case::imageUnavailable)
            throw;
    }
    return std::nullopt;
}

} // namespace zv
