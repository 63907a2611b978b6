#pragma once
// The state of one exam-paper library window (manage or choose mode) and its actions over the
// library store: the variants it last read, the selection, the standard variant, the draft open in
// the template editor, the error to show, the rename and removal in progress and a running import.
// Widgets render it and present what it asks for; every change goes through the store, and the
// list is read again after each successful change.
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/ProjectExamPaper.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>

namespace zv {

// The variant handed to the template editor; a new `id` replaces an open editor.
struct ExamPaperLibraryDraft {
    QUuid id;
    ProjectExamPaper paper;
    bool replacing = false; // true: saving replaces the stored variant with the same id
};

class ExamPaperLibraryState {
public:
    // `location`: the library file (none: the app's default location).
    explicit ExamPaperLibraryState(bool choosing, std::optional<QString> location = std::nullopt);

    const bool choosing;
    const std::optional<QString> location;

    QList<ProjectExamPaper> papers;
    std::optional<QUuid> selected;
    QUuid standard;
    std::optional<ExamPaperLibraryDraft> draft;
    std::optional<QString> error;
    std::optional<ProjectExamPaper> renaming;
    QString newName;
    std::optional<ProjectExamPaper> removing;
    bool busy = false;

    // The selected variant among `papers`.
    const ProjectExamPaper* chosen() const;
    bool isStandard(const ProjectExamPaper& paper) const { return paper.id() == standard; }

    // Reads the variants and the standard; keeps a selection still listed, else selects the
    // standard. A failure sets `error` and keeps the earlier list.
    void reload();
    void select(const std::optional<QUuid>& id) { selected = id; }

    // Opens the editor on a copy: the built-in variant as a new variant named "… — kopie", a
    // library variant to be replaced in place.
    void beginEditing(const ProjectExamPaper& paper);
    // Opens the editor on a copy of the project's exam paper as a new variant (revision 1, named
    // "… — projectkopie"); nothing without a project or exam paper.
    void copyCurrentProject(const std::optional<Project>& snapshot);
    // Stores the edited draft; on success selects it, closes the editor and reloads (true), else
    // sets `error` and keeps the draft (false).
    bool saveDraft(const ProjectExamPaper& edited);
    void cancelDraft() { draft.reset(); }

    void makeStandard(const QUuid& id);

    // The rename dialog: opened with the variant's name; "Bewaar" renames to `newName` as typed.
    void beginRenaming(const ProjectExamPaper& paper);
    void confirmRenaming();
    void cancelRenaming() { renaming.reset(); }

    void beginRemoving(const ProjectExamPaper& paper) { removing = paper; }
    void confirmRemoval();
    void cancelRemoval() { removing.reset(); }

    // An import may start while none runs and the editor is closed.
    bool canImport() const { return !busy && !draft; }
    // A file was picked: the import runs until `finishImport`.
    void beginImport() { busy = true; }
    // The import's variant opens in the editor as a new variant; a failure sets `error`.
    void finishImport(const ProjectExamPaper& paper);
    void failImport(const QString& description);

    // Enabled flags of the menu items and buttons (besides `busy`).
    static bool canRename(const ProjectExamPaper& paper);
    static bool canRemove(const ProjectExamPaper& paper) { return canRename(paper); }
    static bool canCopy(const std::optional<Project>& snapshot) { return snapshot && snapshot->examPaper; }
    bool canEditChosen() const { return chosen() != nullptr; }
    bool canMakeChosenStandard() const { return chosen() && chosen()->id() != standard; }
    bool canUseChosen(bool hasActiveProject) const { return chosen() && hasActiveProject; }

    void clearError() { error.reset(); }

private:
    // Runs a store change; on success reloads, on failure sets `error`.
    void change(const std::function<void()>& step);
};

// The suffixes given to copies: " — kopie" and " — projectkopie".
QString examPaperCopySuffix();
QString examPaperProjectCopySuffix();

// A picked file that cannot be read.
class ExamPaperFileError : public std::exception {
public:
    QString description() const;
    const char* what() const noexcept override { return "exam paper file unreadable"; }
};

// The teacher's description of a failure of the library, an import or a file; a failure without
// one of its own (a file the store could not write) says that the library was not saved.
QString examPaperErrorDescription(const std::exception& error);
QString examPaperErrorDescription(const std::exception_ptr& error);

// Reads a picked blank PDF and makes a new variant of it, off the UI thread: a file larger than
// `ExamPaperLibrary::maximumPDFBytes`, or whose size cannot be read, is refused with
// `LibraryError::invalidPDF` before it is read; the name is the file's name without extension.
// `make` turns name and bytes into the variant (`ExamPaperLibrary::imported` when none).
ProjectExamPaper importBlankPaper(const QString& path,
                                  const std::function<ProjectExamPaper(const QString&, const QByteArray&)>& make = {});

} // namespace zv
