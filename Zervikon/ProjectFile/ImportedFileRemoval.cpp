/*
 * Takes an imported file, or one page of the exercise or solution PDF, out of a project along with
 * the references to it. apply edits the project in place according to its case.
 * removeReferencePage first prepares the shortened PDF and renumbered questions apart from the
 * project and stores both at the end; for a PDF of one page it uses the same whole-file removal as
 * apply.
 */
#include "Zervikon/ProjectFile/ImportedFileRemoval.h"

#include "Platform/Pdf/PdfRewrite.h"
#include "Zervikon/Linking/BookletRemoval.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupportError.h"

namespace zv {

// One scan and all student work give the same kind, so the result does not tell these cases apart.
InputKind ImportedFileRemoval::inputKind() const
{
    switch (case_) {
    case Case::scan:
    case Case::studentWork: return InputKind::scan;
    case Case::workbook: return InputKind::workbook;
    case Case::exercise: return InputKind::exercise;
    case Case::solution: return InputKind::solution;
    }
    return InputKind::scan;
}

namespace {

// Any kind other than exercise is handled as solution here, so callers must pass one of these two.
void removeReferencePDF(Project& project, InputKind kind)
{
    (kind == InputKind::exercise ? project.exercise : project.solution).reset();
    for (Question& q : project.questions) {
        q.setReferencePage(std::nullopt, kind);
        (kind == InputKind::exercise ? q.suppressedExercisePages : q.suppressedSolutionPages).reset();
    }
}

} // namespace

void ImportedFileRemoval::apply(Project& project) const
{
    switch (case_) {
    case Case::scan: {
        const auto it = std::find_if(project.scans.cbegin(), project.scans.cend(),
                                     [&](const ScanFile& s) { return s.id == scanID_; });
        // An unknown scan id leaves the project as it was.
        if (it == project.scans.cend())
            return;
        // The pages are read while the scan is still listed; removeIf below invalidates the
        // iterator.
        const QList<PageRef> pages = it->pages();
        ManualLinkingSets::removePages(QSet<PageRef>(pages.cbegin(), pages.cend()), project);
        project.scans.removeIf([&](const ScanFile& s) { return s.id == scanID_; });
        const QUuid id = scanID_;
        BookletRemoval::removeReferences(project, [id](const PageRef& p) { return p.scanID == id; });
        return;
    }
    case Case::studentWork: {
        // The ids are gathered before the list is cleared, because the predicate below still needs
        // them to recognise references to the removed scans.
        QSet<QUuid> ids;
        for (const ScanFile& s : project.scans)
            ids.insert(s.id);
        project.scans.clear();
        project.manualLinkingSets.reset();
        project.ungroupedLinkingPages.reset();
        project.linkingSetOrder.reset();
        project.linkingPageOrder.reset();
        BookletRemoval::removeReferences(project, [&ids](const PageRef& p) { return ids.contains(p.scanID); });
        return;
    }
    case Case::exercise: removeReferencePDF(project, InputKind::exercise); return;
    case Case::solution: removeReferencePDF(project, InputKind::solution); return;
    case Case::workbook:
        project.workbook.reset();
        project.workbookName.reset();
        project.workbookImportMapping.reset();
        project.useGeneratedWorkbookForExport.reset();
        project.clearUnassessedWorkbookScores.reset();
        return;
    }
}

void ImportedFileRemoval::removeReferencePage(qint64 p, InputKind kind, Project& project)
{
    // Other kinds must stop here, since the choices below would take them for the solution.
    if (kind != InputKind::exercise && kind != InputKind::solution)
        throw PDFSupportError::invalidPDF();
    const std::optional<QByteArray>& pdfData = kind == InputKind::exercise ? project.exercise : project.solution;
    if (!pdfData)
        throw PDFSupportError::invalidPDF();
    const std::optional<int> pageCount = pdf::unlockedPageCount(*pdfData);
    if (!pageCount)
        throw PDFSupportError::invalidPDF();
    // Being below the page count, an int, also means p fits the int conversion further on.
    if (p < 0 || p >= *pageCount)
        throw PDFSupportError::pageUnavailable(p);
    // The only page takes the whole PDF with it, so no document without pages is written.
    if (*pageCount == 1) {
        removeReferencePDF(project, kind);
        return;
    }
    // The result is kept apart, so a failure here throws with the project unchanged.
    std::optional<QByteArray> rewritten = pdf::removingPage(*pdfData, int(p));
    if (!rewritten)
        throw FileWriteError();

    // With page 2 removed, 5 becomes 4 and 1 stays 1. Page p itself would keep its number and then
    // name the page after it, so each use filters p out first.
    auto renumbered = [p](qint64 q) { return q > p ? q - 1 : q; };
    // Edited as a copy, so page numbers and PDF change together at the end.
    QList<Question> questions = project.questions;
    for (Question& q : questions) {
        const std::optional<qint64> page = q.referencePage(kind);
        if (const auto parts = q.referenceParts(kind)) {
            QList<ReferenceFragment> kept;
            for (const auto& part : *parts)
                if (part.page != p)
                    kept.append(ReferenceFragment{renumbered(part.page), part.bounds});
            // A question whose main page is removed moves to its first remaining part. With p = 2,
            // main page 2 and parts on 2 and 4, it becomes 3; kept is already renumbered and must
            // not be shifted again.
            std::optional<qint64> newPage;
            if (page)
                newPage = *page != p ? std::optional(renumbered(*page))
                                     : (kept.isEmpty() ? std::nullopt : std::optional(kept.first().page));
            q.setReferencePage(newPage, kind);
            q.setReferenceParts(kept, kind, Question::ReferenceFrameOrigin::manual);
        } else {
            // No regions stays no regions, whereas a map that loses its last entry is stored as an
            // empty map.
            std::optional<QMap<qint64, QRectF>> regions;
            if (const auto old = q.referenceRegions(kind)) {
                regions.emplace();
                for (auto it = old->cbegin(); it != old->cend(); ++it)
                    if (it.key() != p)
                        regions->insert(renumbered(it.key()), it.value());
            }
            // QMap is ordered by key, so the replacement page is the lowest one that still has a
            // region.
            std::optional<qint64> newPage;
            if (page)
                newPage = *page != p ? std::optional(renumbered(*page))
                                     : (regions && !regions->isEmpty() ? std::optional(regions->firstKey()) : std::nullopt);
            q.setReferencePage(newPage, kind);
            q.setReferenceRegions(regions, kind);
        }
        auto& suppressed = kind == InputKind::exercise ? q.suppressedExercisePages : q.suppressedSolutionPages;
        if (suppressed) {
            QSet<qint64> kept;
            for (qint64 s : std::as_const(*suppressed))
                if (s != p)
                    kept.insert(renumbered(s));
            // A set left empty is stored as no value.
            suppressed = kept.isEmpty() ? std::nullopt : std::optional(kept);
        }
    }
    (kind == InputKind::exercise ? project.exercise : project.solution) = std::move(rewritten);
    project.questions = std::move(questions);
}

} // namespace zv
