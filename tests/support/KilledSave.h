#pragma once
// A run of the core test binary that saves a project file and is killed while it does: it opens
// the project at `source` as the app reads a file, says "saving" on its output, saves it over
// `target` as the app's save writes it, says "saved" and waits to be killed.
#include <QString>
#include <QStringList>

namespace zv::test {

inline constexpr const char* killedSaveFlag = "--save-and-wait";

struct KilledSave {
    QString source;
    QString target;
    // The writer of file systems without unnamed files.
    bool namedTemporaryFile = false;
    // Says "renaming" when the temporary file has its name, just before the rename, and waits there.
    bool stopBeforeRename = false;
};

// The test binary's arguments for the run.
QStringList killedSaveArguments(const KilledSave& save);
// The run, from the arguments after the flag; returns only when it cannot save.
int runSaveUntilKilled(const QStringList& arguments);

} // namespace zv::test
