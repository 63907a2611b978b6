#pragma once
// Several PDFs written into one chosen folder, all or none: each is built and written into a
// hidden staging folder inside it, then moved in under a name no entry of the folder has, never
// replacing a file. Before the first move the staging folder gets a record of the files, and of
// the names it is about to claim; the next export into the folder reads what a killed one left there:
// one that had moved every file is left as it is, any other is undone (the files it moved, while
// still as it wrote them, and the empty files by which it claimed names go) before its staging
// folder is removed.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <stdexcept>

namespace zv {

// A file operation of an export that failed; carries its Dutch description, which names the file
// or folder and ends with the system's text.
class ExportFileError : public std::runtime_error {
public:
    explicit ExportFileError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description)
    {
    }
    const QString& description() const { return description_; }

private:
    QString description_;
};

namespace PDFExportFiles {

struct Item {
    QString sourceName;                 // the scan file's name
    std::function<QByteArray()> build;  // called at most once, after the place is chosen
};

// The folder-listing form of a name: canonical composition, then case folding.
QString normalizedName(const QString& name);
// The file name for an item: base, " – ", the cleaned stem of `sourceName`, cut to 230 UTF-8
// bytes, ".pdf", with " (2)", " (3)" … before the extension while the name is taken. Adds the
// chosen name to `taken`.
QString exportFileName(const QString& base, const QString& sourceName, QSet<QString>& taken);

// Writes the items into `folder` under names made from `filename`'s base name. `progress` is
// told after each file is written (files done, total). Throws ExportFileError, or the builder's
// error; on any failure the folder is left as it was.
void save(const QList<Item>& items, const QString& filename, const QString& folder,
          const std::function<void(qsizetype done, qsizetype total)>& progress = {});

// Moves `from` to `to` without replacing an entry at `to`; throws ExportFileError.
void moveWithoutReplacing(const QString& from, const QString& to);

// Tests: called at each step of the moves (`claimed`: the name is held by an empty file of the
// export's, just before the rename over it; `moved`: the file is in place), with the file's name.
enum class MoveStep { claimed, moved };
void setMoveStepForTesting(std::function<void(MoveStep step, const QString& name)> step);

} // namespace PDFExportFiles
} // namespace zv
