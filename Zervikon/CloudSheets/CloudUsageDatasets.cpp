/*
 * Counts the volume of a cloud job from the project's data. The constructors do the whole count
 * once and keep plain totals, so estimate() can be asked again for another scope or quota without
 * the project, while a changed project needs a new dataset. Recognition counts scan pages and,
 * through pagesToCrop(), the cropped ones among them; grading walks the uncorrected questions of
 * each student. Both estimates use the whole project when the selection is not a real part of it.
 */
#include "Zervikon/CloudSheets/CloudUsageDatasets.h"

#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

namespace zv {

namespace CloudPrivacyPages {

// Builds a union, so a page that meets several rules is in the set once. Groups [p1, p2] and [p3]
// give p1 and p3; an empty group adds nothing. An empty list passed as groups adds no pages and
// does not fall back to the linking sheets.
QSet<PageRef> pagesToCrop(const Project& project, const std::optional<QList<QList<PageRef>>>& groups)
{
    QSet<PageRef> pages;
    const auto firstPages = [&pages](const QList<QList<PageRef>>& lists) {
        for (const QList<PageRef>& group : lists)
            if (!group.isEmpty())
                pages.insert(group.front());
    };
    firstPages(groups ? *groups : BookletSupport::linkingSheets(project));
    if (project.linkingPageOrder && !project.linkingPageOrder->isEmpty())
        firstPages(ManualLinkingSets::groups(project));
    for (const ScanFile& scan : project.scans)
        for (const QList<qint64>& sheet : scan.physicalSheetGroups())
            if (!sheet.isEmpty())
                pages.insert(PageRef{scan.id, sheet.front()});
    const bool manualNames = project.manualNameRegions && !project.manualNameRegions->isEmpty();
    for (const PageRef& page : project.allPages()) {
        if (manualNames && project.manualNameRegions->contains(page)) {
            pages.insert(page);
            continue;
        }
        const auto analysis = project.ocr.constFind(page);
        if (analysis != project.ocr.cend() && analysis->examHeader && analysis->examHeader->name)
            pages.insert(page);
    }
    return pages;
}

} // namespace CloudPrivacyPages

CloudRecognitionDataset::CloudRecognitionDataset(const Project& project, const QSet<PageRef>& selectedPages,
                                                 qint64 referencePageCount)
    : id(QUuid::createUuid()), referencePages(referencePageCount), questions(project.questions.size())
{
    const QList<PageRef> all = project.allPages();
    const QSet<PageRef> pages(all.cbegin(), all.cend());
    // Selected and cropped pages are cut down to pages the project has, so no count exceeds its
    // total. With pages 1 to 4, selection {2, 3, 9} and cropped {1, 3}, the counts are 4 scan
    // pages, 2 selected, 2 cropped and 1 cropped in the selection. intersect() changes the set it
    // is called on, hence the copies below.
    const QSet<PageRef> selected = QSet<PageRef>(selectedPages).intersect(pages);
    const QSet<PageRef> cropped = CloudPrivacyPages::pagesToCrop(project);
    scanPages = pages.size();
    selectedScanPages = selected.size();
    croppedScanPages = QSet<PageRef>(cropped).intersect(pages).size();
    croppedSelectedScanPages = QSet<PageRef>(cropped).intersect(selected).size();
}

CloudRecognitionEstimate CloudRecognitionDataset::estimate(bool forSelection, qint64 availableQuota) const
{
    const bool selection = forSelection && offersSelection();
    return CloudRecognitionEstimate{selection ? selectedScanPages : scanPages,
                                    selection ? croppedSelectedScanPages : croppedScanPages,
                                    referencePages,
                                    questions,
                                    availableQuota,
                                    std::nullopt};
}

CloudGradingDataset::CloudGradingDataset(const Project& project, const std::optional<QUuid>& currentStudent,
                                         const std::optional<QString>& currentQuestion, qint64 exercisePages,
                                         qint64 solutionPages)
    : id(QUuid::createUuid())
{
    struct Gradable {
        QString number;
        qint64 references = 0;
    };
    QList<Gradable> gradable;
    for (const Question& question : project.questions) {
        // A question needs a solution part to count; exercise parts only add to its references.
        const qint64 solution = question.savedReferenceParts(InputKind::solution, solutionPages).size();
        if (solution == 0)
            continue;
        gradable.append({question.number, solution + question.savedReferenceParts(InputKind::exercise, exercisePages).size()});
    }
    if (gradable.isEmpty())
        return;
    QList<PageRef> linkingOrder;
    for (const QList<PageRef>& set : ManualLinkingSets::groups(project))
        linkingOrder += set;

    for (const Student& student : project.students) {
        if (student.pages.isEmpty())
            continue;
        // Points into gradable, which must not grow from here on, or the pointers could dangle.
        QList<const Gradable*> open;
        for (const Gradable& g : gradable)
            if (!student.hasCorrection(g.number))
                open.append(&g);
        if (open.isEmpty())
            continue;
        const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
        QList<PageRef> pages;
        // Walking the linking order instead of student.pages hands the placement its pages in that
        // order and drops pages outside the linking sets.
        for (const PageRef& page : linkingOrder)
            if (own.contains(page))
                pages.append(page);
        const StudentQuestionPlacement placement = studentQuestionPlacement(project, student, pages);
        const bool isCurrentStudent = currentStudent && *currentStudent == student.id;
        for (const Gradable* g : open) {
            const std::optional<ScanQuestionRange> range = placement.linkedRange(g->number);
            if (!range)
                continue;
            // The current answer is counted here too, so current is a part of remaining and
            // offersSelection() can compare the two.
            remaining.includeAnswer(range->parts.size(), g->references);
            if (isCurrentStudent && currentQuestion && *currentQuestion == g->number)
                current.includeAnswer(range->parts.size(), g->references);
        }
    }
}

CloudRecognitionEstimate CloudGradingDataset::estimate(bool forSelection, qint64 availableQuota) const
{
    // The four recognition counts stay 0; the grading volume that is set marks this as a grading
    // estimate.
    return CloudRecognitionEstimate{0, 0, 0, 0, availableQuota, forSelection && offersSelection() ? current : remaining};
}

} // namespace zv
