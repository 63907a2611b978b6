#pragma once
// The project file as a document of the document layer. The window edits the project only by
// writing a changed copy of the whole document through the binding: one write is one undo step.
#include "Platform/Document/Document.h"
#include "Platform/Document/DocumentController.h"
#include "Zervikon/Document/MarkingDocument.h"

namespace zv {

class ProjectDocument : public Document {
    Q_OBJECT
public:
    explicit ProjectDocument(MarkingDocument document, QObject* parent = nullptr);

    // The binding: the document value and its writes.
    const MarkingDocument& value() const { return value_; }
    const Project& project() const { return value_.project; }
    // Replaces the whole document value as one undo step named `actionName`.
    void write(const MarkingDocument& changed, const QString& actionName = {});

    std::function<void(const QString& path)> makeWriter() const override;

    // The project file type: reading with MarkingDocument::fromFile, new documents with
    // MarkingDocument(). A file that fails to read makes no document.
    static DocumentType documentType();

    // The Dutch description of a failed read, for any error the reader throws.
    static QString readErrorDescription(const std::exception& error);

Q_SIGNALS:
    void valueChanged();

private:
    friend class ProjectSnapshotCommand;
    void assign(const MarkingDocument& value);
    MarkingDocument value_;
};

} // namespace zv
