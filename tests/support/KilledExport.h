#pragma once
// A run of the core test binary that stands for an app killed while PDF per scan moves its files
// into the chosen folder: it exports two PDFs ("klas 3a.pdf" and "klas 3b.pdf", bytes of its own)
// into `folder`, says "stopped" at the asked step of the moves and waits there to be killed.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zv::test {

inline constexpr const char* killedExportFlag = "--export-and-wait";

// Where the run stops: the `file`th file (1 or 2) has its name claimed (on a file system without
// no-replace renames and hard links) or is moved into the folder.
struct KilledExport {
    QString folder;
    bool claimed = false;
    int file = 1;
};

// The bytes of the run's `file`th PDF.
QByteArray killedExportBytes(int file);
QStringList killedExportArguments(const KilledExport& run);
// The run, from the arguments after the flag; returns only when the export ends or fails.
int runExportUntilKilled(const QStringList& arguments);

} // namespace zv::test
