#pragma once
// The project document: one project file, read and written whole.
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace zv {
class Preferences;
class ProjectDocumentPreview;

// Why a project file could not be opened or saved.
class ProjectFileError : public std::exception {
public:
    enum class Case {
        corruptFile,       // not a regular file (a device, a pipe) or one that cannot be read
        missingFile,       // nothing at the path
        folder,            // a folder at the path
        unreadable,        // the file may not be read: no permission
        unsearchableFolder, // a folder on the way to the file may not be searched (no "x")
        undecodableName,   // the file's name holds bytes that are no text, so it cannot be opened by it
        undecodableFolder, // the same for the name of a folder on the way to the file
        unsupportedScheme, // a version other than 1 or 2
        damaged,           // not valid JSON, a missing key or a value of the wrong shape
        unwritable,        // the project cannot be encoded (such as a number that is not finite)
    };
    // `fileName`: the name of the file that missingFile, folder, unreadable, unsearchableFolder,
    // undecodableName and undecodableFolder name; `folder`: the folder the two folder cases name.
    ProjectFileError(Case c, QString detail = {}, QString fileName = {}, QString folder = {});
    Case errorCase() const { return case_; }
    // Technical detail (the path of the bad value); not shown on its own.
    const QString& detail() const { return detail_; }
    QString description() const;
    const char* what() const noexcept override;

private:
    Case case_;
    QString detail_;
    QString fileName_;
    QString folder_;
    std::string what_; // kept for as long as the error
};

class MarkingDocument {
public:
    static inline const QString typeIdentifier = QStringLiteral("nl.velmora.zervikproject");
    static inline const QString fileExtension = QStringLiteral("zervik");

    // A new, untitled document: default export options and the default exam-paper snapshot.
    MarkingDocument();

    // Reads a file's bytes: decode, version check, the scans' page trees (as on import), legacy
    // export options, window placement, migrations, workbook step. Throws ProjectFileError or
    // PDFSupportError (invalidScan for a scan whose pages qpdf and Poppler count differently and
    // that cannot be brought to one count).
    static MarkingDocument fromData(QByteArray data, const Preferences& defaults);
    static MarkingDocument fromData(QByteArray data);
    // How far a read has come, 0 to 1, told on the reading thread.
    using ReadProgress = std::function<void(double fraction)>;
    // Reads a file; ProjectFileError::missingFile or folder when there is no file or a folder at
    // the path, unreadable when it may not be read, undecodableName when the path stands for a file
    // whose name is not valid text, corruptFile for anything else that is not a regular file that
    // can be read.
    static MarkingDocument fromFile(const QString& path, const ReadProgress& progress = {});

    // The file's bytes: the project with the window placement copied in, plus the preview trailer.
    // Throws ProjectFileError::unwritable.
    QByteArray fileContents() const;
    // Writes fileContents() atomically to `path`.
    void writeToFile(const QString& path) const;
    // Writes a recovery copy atomically to `path`: the file's contents without the preview trailer,
    // which only file previews read. Throws ProjectFileError::unwritable.
    void writeRecoveryCopy(const QString& path) const;

    Project project;
    const std::shared_ptr<ProjectWindowPlacement>& windowPlacement() const { return placement_; }

private:
    struct Fresh {};
    explicit MarkingDocument(Fresh);
    static MarkingDocument decode(QByteArray data, const Preferences& defaults, const ReadProgress& progress);
    // The project as stored: with the window placement copied in.
    Project storedProject() const;
    std::shared_ptr<ProjectWindowPlacement> placement_;
    std::shared_ptr<ProjectDocumentPreview> preview_;
};

} // namespace zv
