#pragma once
// The folder of recovery copies: what autosaving writes instead of the document's own file. A
// titled document's copy is named by the SHA-256 of its standardized path, an untitled one's by
// "naamloos-" and an identity made for the document; beside each copy a small JSON record names the
// document's path (absent while untitled). Copies and records are written atomically.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

class DocumentError;

class RecoveryStore {
public:
    // Copies live in `folder`, with the document type's `extension` (without the dot).
    RecoveryStore(QString folder, QString extension);

    // The user's data folder's "Herstel" subfolder.
    static QString defaultFolder();

    // The key of a titled document's copy; `path` is standardized first.
    static QString keyForPath(const QString& path);
    // The key of an untitled document's copy.
    static QString keyForUntitled(const QUuid& id);
    static bool isUntitledKey(const QString& key);

    const QString& folder() const { return folder_; }
    QString copyPath(const QString& key) const;
    QString recordPath(const QString& key) const;

    struct Entry {
        QString key;
        QString copyPath;
        std::optional<QString> documentPath; // as the record names it; absent for an untitled copy
        QDateTime written;                   // the copy's modification time
    };
    // The copy of the file at `path` when the file exists, the copy was written after the file was
    // last changed, and its record names `path`.
    std::optional<Entry> newerCopy(const QString& path) const;
    // The copies of untitled documents, oldest first.
    QList<Entry> untitledCopies() const;

    // Writes the record of `key` (making the folder); the copy itself is written by the caller to
    // copyPath(key). May run on any thread. Throws DocumentError.
    void writeRecord(const QString& key, const std::optional<QString>& documentPath) const;
    // Why the copy of the document named `name` could not be made, in Dutch, from the error of
    // writeRecord() or of the copy's writer: the folder and what kept it from being written, then
    // the system's text.
    QString failureDescription(const QString& name, const DocumentError& error) const;
    // Removes the copy of `key` and its record; missing files are fine.
    void remove(const QString& key) const;

private:
    std::optional<Entry> entry(const QString& key) const;
    QString folder_;
    QString extension_;
};

} // namespace zv
