#pragma once
// One open document: its file, its edited state and undo stack, and the windows that show it.
// Content types derive from it; the controller opens, saves, autosaves and closes documents.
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
    explicit DocumentError(QString description) : description_(std::move(description)) {}
    const QString& description() const { return description_; }
    const char* what() const noexcept override;

private:
    QString description_;
    mutable std::string what_;
};

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // The document's file, standardized; absent while untitled.
    const std::optional<QString>& filePath() const { return filePath_; }
    void setFilePath(const std::optional<QString>& path);
    // The file name without its extension, or "Naamloos" while untitled.
    QString displayName() const;

    // True while the content differs from what was last saved (or, untitled, from the new document).
    bool isEdited() const { return !undo_.isClean(); }
    QUndoStack& undoStack() { return undo_; }

    // A copy of the current content that writes itself atomically to a path; the copy may run on
    // any thread. The writer throws DocumentError.
    virtual std::function<void(const QString& path)> makeWriter() const = 0;

    // Writes to `path` on this thread, then takes `path` as the file and marks the content saved.
    // Throws DocumentError; the document is unchanged then.
    void saveTo(const QString& path);
    // Marks the content as saved when it still is the state a finished background write took.
    void noteWritten(int undoIndex);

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

protected:
    // Content types call this after changing their content through the undo stack.
    void notifyContentChanged() { Q_EMIT contentChanged(); }

private:
    std::optional<QString> filePath_;
    QUndoStack undo_;
    QList<QPointer<QObject>> windows_;
};

} // namespace zv
