#pragma once
// The library of saved class lists and question lists: one JSON file per kind in one folder,
// "leerlingen.json" and "opgaven.json", each written under its lock file. Nothing is cached:
// every operation reads the file.
#include "Zervikon/Model/SavedAssessmentList.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace zv {

class LocalAssessmentLists {
public:
    class StorageError : public std::runtime_error {
    public:
        enum class Case {
            invalidList,
            emptyName,
            unreadableLibrary, // the file is not a list file of its kind; it is never overwritten
            libraryBusy,       // another window or program held the lock too long
            fileAccess,        // the folder, the lock file or the data file could not be read or written
        };
        // `code`: the errno of a write that failed in `folder`: of the folder itself, or of its
        // file `name`; the description then says why.
        explicit StorageError(Case kind, const std::string& detail = {}, int code = 0, QString folder = {},
                              QString name = {});
        Case kind() const { return kind_; }
        int code() const { return code_; }
        // The Dutch text shown in the alert.
        QString description() const;

    private:
        Case kind_;
        int code_;
        QString folder_;
        QString name_;
    };

    // `folder` holds both files; a writer waits at most `lockWait` for the lock.
    explicit LocalAssessmentLists(QString folder = defaultFolder(),
                                  std::chrono::milliseconds lockWait = std::chrono::seconds(3));
    // "Beoordelingslijsten" in the app's data folder.
    static QString defaultFolder();

    QString libraryPath(ManualAssessmentEntryKind kind) const;
    QString lockPath(ManualAssessmentEntryKind kind) const { return libraryPath(kind) + QStringLiteral(".lock"); }

    // The stored lists of the kind in file order; none while the file does not exist. Takes no lock.
    QList<SavedAssessmentList> load(ManualAssessmentEntryKind kind) const;
    // Validates the list (name trimmed and not empty, at least one valid entry), then replaces the
    // stored list with its id in place or appends it.
    void store(const SavedAssessmentList& list) const;
    // Gives the stored list a new (trimmed, non-empty) name; an unknown id or the same name writes nothing.
    void rename(const QUuid& id, ManualAssessmentEntryKind kind, const QString& name) const;
    // Removes the stored list; an unknown id writes nothing.
    void remove(const QUuid& id, ManualAssessmentEntryKind kind) const;

private:
    // Under the lock: reads the file, applies `change` and writes the lists when it reports a change.
    void update(ManualAssessmentEntryKind kind, const std::function<bool(QList<SavedAssessmentList>&)>& change) const;

    QString folder_;
    std::chrono::milliseconds lockWait_;
};

} // namespace zv
