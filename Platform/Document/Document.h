#pragma once
// One open document: its file, its edited state and undo stack, and the windows that show it.
// Content types derive from it; the controller opens, saves, autosaves (to recovery copies) and
// closes documents.
#include "Platform/Document/FileStamp.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace zv {

// Why a document could not be read, made or written; `description` is shown to the user.
class DocumentError : public std::exception {
public:
    // `outOfSpace`: a write found no room on the disk; `code`: the errno of a failed file
    // operation, 0 for none; `readOnlyFile`: the file written is write-protected.
    explicit DocumentError(QString description, bool outOfSpace = false, int code = 0, bool readOnlyFile = false)
        : description_(std::move(description)), what_(description_.toStdString()), outOfSpace_(outOfSpace), code_(code),
          readOnlyFile_(readOnlyFile)
    {
    }
    const QString& description() const { return description_; }
    bool isOutOfSpace() const { return outOfSpace_; }
    int code() const { return code_; }
    bool isReadOnlyFile() const { return readOnlyFile_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString description_;
    std::string what_;
    bool outOfSpace_;
    int code_;
    bool readOnlyFile_;
};

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // The document's file, standardized; absent while untitled.
    const std::optional<QString>& filePath() const { return filePath_; }
    void setFilePath(const std::optional<QString>& path);
    // The file as this document last read or wrote it; nothing while untitled or when the file
    // could not be looked at. A save over a file whose stamp differs asks first.
    const std::optional<FileStamp>& fileStamp() const { return fileStamp_; }
    void setFileStamp(const std::optional<FileStamp>& stamp) { fileStamp_ = stamp; }
    // The file name without its extension, or "Naamloos" while untitled.
    QString displayName() const;

    // True while the content differs from what was last saved (or, untitled, from the new document).
    bool isEdited() const { return !undo_.isClean(); }
    // The content differs from the file without an undo step that leads back to it (a recovered
    // copy): edited until the next save.
    void markEditedSinceSave();
    QUndoStack& undoStack() { return undo_; }

    // A copy of the current content that writes itself atomically to a path; the copy may run on
    // any thread. The writer throws DocumentError.
    virtual std::function<void(const QString& path)> makeWriter() const = 0;
    // The same for a recovery copy, which is read back by the type's reader; it may leave out what
    // only the saved file needs. Defaults to makeWriter().
    virtual std::function<void(const QString& path)> makeRecoveryWriter() const { return makeWriter(); }

    // Writes to `path` on this thread, then takes `path` as the file and marks the content saved.
    // Throws DocumentError; the document is unchanged then.
    void saveTo(const QString& path);
    // Counts the content's changes (undo steps, undos and redos); a writer made at one count holds
    // the content of that count.
    quint64 contentRevision() const { return revision_; }
    // A writer made at `revision` has written `path`: takes `path` as the file, and marks the
    // content saved when it has not changed since; otherwise it stays edited until the next save.
    void noteWritten(const QString& path, quint64 revision);

    // Asks the windows showing the document to finish an edit still open in them (a comment being
    // typed) into the content: before it is saved, closed or reviewed at quit.
    void commitEditing() { Q_EMIT editingCommitRequested(); }

    // The windows showing this document (opaque to this layer).
    QList<QObject*> windows() const;
    void addWindow(QObject* window);
    void removeWindow(QObject* window);

    // The standardized form of a file path ("." and ".." resolved, absolute).
    static QString standardizedPath(const QString& path);

Q_SIGNALS:
    void editedChanged(bool edited);
    void filePathChanged();
    // The content changed (a new undo step, an undo or a redo).
    void contentChanged();
    void windowsChanged();
    // An open edit is to be finished now (connected directly: it is done when commitEditing returns).
    void editingCommitRequested();

protected:
    // Content types call this after changing their content through the undo stack.
    void notifyContentChanged() { Q_EMIT contentChanged(); }

private:
    std::optional<QString> filePath_;
    std::optional<FileStamp> fileStamp_;
    QUndoStack undo_;
    quint64 revision_ = 0;
    QList<QPointer<QObject>> windows_;
};

} // namespace zv
