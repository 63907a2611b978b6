#pragma once
// One file read for import, and the refusals of an import. Reads regular files only, never more
// than a cap, so a FIFO, a device or an endless file cannot stall or exhaust the reader.
#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <QList>

namespace zv {

class ProjectImportError : public std::exception {
public:
    enum class Case { notPDF, requiresSinglePDF, recognitionBusy };
    explicit ProjectImportError(Case c) : case_(c), what_(description().toStdString()) {}
    Case errorCase() const { return case_; }
    QString description() const;
    const char* what() const noexcept override;
    friend bool operator==(const ProjectImportError& a, const ProjectImportError& b) { return a.case_ == b.case_; }

private:
    Case case_;
    std::string what_;
};

// A file that could not be read for import.
class ImportFileError : public std::exception {
public:
    enum class Case {
        tooLarge,   // more bytes than the caller's limit
        notRegular, // a FIFO, a device or a socket
        unreadable, // missing, no permission, or a read failed
        unknown,
    };
    ImportFileError(Case c, QString systemText = {})
        : case_(c), systemText_(std::move(systemText)), what_(description().toStdString())
    {
    }
    Case errorCase() const { return case_; }
    QString description() const;
    const char* what() const noexcept override;

private:
    Case case_;
    QString systemText_;
    std::string what_;
};

struct ProjectImportFile {
    QString name;
    QByteArray contents;

    // The cap on imported PDFs: far above any class's scans, below what would exhaust memory.
    static constexpr qint64 maximumPDFBytes = qint64(1) << 30;

    // Reads the file at `path`. `requiresPDF`: a directory or a file that is no PDF by its type
    // or extension is refused with notPDF. Only regular files are read, at most `byteLimit` bytes
    // (with `requiresPDF` and no limit, maximumPDFBytes). The name is `suggestedName`, else the
    // last path component. Throws ProjectImportError or ImportFileError.
    static ProjectImportFile read(const QString& path, const std::optional<QString>& suggestedName, bool requiresPDF,
                                  std::optional<qint64> byteLimit);
};

// The outcome of one drop: every file, or the error that ended it.
using PDFDropOutcome = std::variant<QList<ProjectImportFile>, std::exception_ptr>;

// The text shown for a failed workflow action: the Dutch description of the app's own errors,
// the system's text for file errors.
QString workflowErrorDescription(const std::exception& error);

} // namespace zv
