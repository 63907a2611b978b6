/*
 * Keeps what one library window shows and turns its actions into calls on the library store. Store
 * changes run under a catch that turns an exception into the `error` text, and the list is read
 * again only after success. Editing, copying and importing do not write anything: they fill
 * `draft`, and saveDraft is the step that stores it. Blank PDFs are read by a free function that
 * touches no state, so it can run on another thread and have its result passed to finishImport or
 * failImport.
 */
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryState.h"

#include "Platform/Files/AtomicFile.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <QFileInfo>

#include <algorithm>

namespace zv {

namespace Library = ExamPaperLibrary;

// The built-in variant counts as the standard until the first reload has read the stored choice.
ExamPaperLibraryState::ExamPaperLibraryState(bool choosing, std::optional<QString> location)
    : choosing(choosing), location(std::move(location)), standard(Library::builtInID())
{
}

// The pointer leads into `papers` and is valid only until that list changes. It is null without a
// selection and also when the selected id is no longer listed.
const ProjectExamPaper* ExamPaperLibraryState::chosen() const
{
    if (!selected)
        return nullptr;
    const auto it = std::find_if(papers.cbegin(), papers.cend(), [&](const ProjectExamPaper& p) { return p.id() == *selected; });
    return it == papers.cend() ? nullptr : &*it;
}

void ExamPaperLibraryState::reload()
{
    try {
        papers = Library::variants(location);
        standard = Library::defaultID(location);
    } catch (const std::exception& e) {
        error = examPaperErrorDescription(e);
        return;
    }
    // After a removal the selected id is no longer found, so the selection falls back to the
    // standard.
    if (!chosen())
        selected = standard;
}

void ExamPaperLibraryState::beginEditing(const ProjectExamPaper& paper)
{
    ProjectExamPaper copy = paper;
    const bool builtIn = paper.id() == Library::builtInID();
    // The built-in variant is never overwritten: a new id and name make the copy a separate
    // variant, and `replacing` becomes false.
    if (builtIn) {
        copy.manifest.variantID = QUuid::createUuid();
        copy.manifest.displayName += examPaperCopySuffix();
    }
    // The draft gets an id of its own, apart from the variant's, so opening the same variant twice
    // still counts as two drafts.
    draft = ExamPaperLibraryDraft{QUuid::createUuid(), std::move(copy), !builtIn};
}

void ExamPaperLibraryState::copyCurrentProject(const std::optional<Project>& snapshot)
{
    if (!canCopy(snapshot))
        return;
    ProjectExamPaper copy = *snapshot->examPaper;
    // A new id keeps the copy apart from a library variant that the project's paper may have come
    // from.
    copy.manifest.variantID = QUuid::createUuid();
    copy.manifest.revision = 1;
    copy.manifest.displayName += examPaperProjectCopySuffix();
    draft = ExamPaperLibraryDraft{QUuid::createUuid(), std::move(copy), false};
}

bool ExamPaperLibraryState::saveDraft(const ProjectExamPaper& edited)
{
    // Without an open draft the paper is stored as a new variant.
    const bool replacing = draft && draft->replacing;
    try {
        Library::store(edited, replacing, location);
    } catch (const std::exception& e) {
        error = examPaperErrorDescription(e);
        return false;
    }
    // Set before reload(), which keeps a selection it finds in the new list; a new variant is thus
    // selected straight away.
    selected = edited.id();
    draft.reset();
    reload();
    return true;
}

void ExamPaperLibraryState::makeStandard(const QUuid& id)
{
    change([&] { Library::chooseDefault(id, location); });
}

void ExamPaperLibraryState::beginRenaming(const ProjectExamPaper& paper)
{
    newName = paper.manifest.displayName;
    renaming = paper;
}

void ExamPaperLibraryState::confirmRenaming()
{
    // The pending rename is taken out before the store is called, so a failure leaves none behind
    // and a second call does nothing.
    if (const std::optional<ProjectExamPaper> paper = std::exchange(renaming, std::nullopt))
        change([&] { Library::rename(paper->id(), newName, location); });
}

void ExamPaperLibraryState::confirmRemoval()
{
    if (const std::optional<ProjectExamPaper> paper = std::exchange(removing, std::nullopt))
        change([&] { Library::remove(paper->id(), location); });
}

void ExamPaperLibraryState::finishImport(const ProjectExamPaper& paper)
{
    busy = false;
    // Not stored yet: cancelling the draft drops the imported paper.
    draft = ExamPaperLibraryDraft{QUuid::createUuid(), paper, false};
}

void ExamPaperLibraryState::failImport(const QString& description)
{
    busy = false;
    error = description;
}

bool ExamPaperLibraryState::canRename(const ProjectExamPaper& paper) { return paper.id() != Library::builtInID(); }

void ExamPaperLibraryState::change(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        error = examPaperErrorDescription(e);
        return;
    }
    reload();
}

QString examPaperCopySuffix() { return QStringLiteral(" \u2014 kopie"); }
QString examPaperProjectCopySuffix() { return QStringLiteral(" \u2014 projectkopie"); }

QString ExamPaperFileError::description() const { return QStringLiteral("Het gekozen bestand kan niet worden gelezen."); }

// Relies on the dynamic type, so callers must catch by reference; a copy made as std::exception
// would always get the general text.
QString examPaperErrorDescription(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Library::LibraryError*>(&error))
        return e->description();
    if (const auto* e = dynamic_cast<const PDFSupportError*>(&error))
        return e->description();
    if (const auto* e = dynamic_cast<const ExamPaperFileError*>(&error))
        return e->description();
    return QStringLiteral("De bibliotheek met examenpapier kon niet worden bewaard. De bestaande bestanden zijn behouden.");
}

QString examPaperErrorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return examPaperErrorDescription(e);
    } catch (...) {
        // A plain std::exception matches none of the casts, so a thrown value of another type gets
        // the general text.
        return examPaperErrorDescription(std::exception());
    }
}

ProjectExamPaper importBlankPaper(const QString& path,
                                  const std::function<ProjectExamPaper(const QString&, const QByteArray&)>& make)
{
    const QFileInfo info(path);
    // Checked before reading, so an oversized file is not loaded into memory.
    if (!info.isFile() || info.size() > Library::maximumPDFBytes)
        throw Library::LibraryError(Library::LibraryError::Case::invalidPDF);
    QByteArray data;
    try {
        data = files::readWhole(path, 0);
    } catch (const files::FileError&) {
        throw ExamPaperFileError();
    }
    // The file may have grown since its size was read.
    if (data.size() > Library::maximumPDFBytes)
        throw Library::LibraryError(Library::LibraryError::Case::invalidPDF);
    // Only the last extension goes: "toets.v2.pdf" gives "toets.v2".
    const QString name = info.completeBaseName();
    return make ? make(name, data) : Library::imported(name, data);
}

} // namespace zv
