#pragma once
// The project file as a document of the document layer. The window edits the project only by
// writing a changed copy of the whole document through the binding: one write is one undo step.
// Every content change (a write, an undo, a redo) gets a new revision and says what it changed.
#include "Platform/Document/Document.h"
#include "Platform/Document/DocumentController.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Session/ProjectChange.h"
#include "Zervikon/Session/ProjectDerivedData.h"

namespace zv {

class ProjectDocument : public Document {
    Q_OBJECT
public:
    explicit ProjectDocument(MarkingDocument document, QObject* parent = nullptr);

    // The binding: the document value and its writes.
    const MarkingDocument& value() const { return value_; }
    const Project& project() const { return value_.project; }
    // Replaces the whole document value as one undo step named `actionName`. A value equal to
    // the current one (ProjectChange::between finds nothing) writes nothing.
    void write(const MarkingDocument& changed, const QString& actionName = {});

    // Counts content changes: every write, undo and redo moves it to a number it never had.
    quint64 revision() const { return revision_; }
    // What the windows derive from the project, kept for the current revision.
    const ProjectDerivedData& derived() const { return derived_; }

    std::function<void(const QString& path)> makeWriter() const override;
    // Without the preview trailer, which is built only for the saved file.
    std::function<void(const QString& path)> makeRecoveryWriter() const override;

    // The project file type: reading with MarkingDocument::fromFile, new documents with
    // MarkingDocument(). A file that fails to read makes no document.
    static DocumentType documentType();

    // The Dutch description of a failed read, for any error the reader throws.
    static QString readErrorDescription(const std::exception& error);

Q_SIGNALS:
    void valueChanged();
    // After each content change, following valueChanged(): what changed and the revisions.
    void changed(const zv::ProjectChange& change);

private:
    friend class ProjectSnapshotCommand;
    void assign(const MarkingDocument& value, ProjectChange change);
    MarkingDocument value_;
    quint64 revision_ = 0;
    ProjectDerivedData derived_{value_.project};
};

} // namespace zv
