#pragma once
// A PDF import that has been read and checked, and how it enters the project: scans are
// appended, an exercise or solution PDF replaces the earlier one with the links to its pages.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Workflow/ProjectImportFile.h"

#include <QByteArray>
#include <QList>
#include <stop_token>
#include <variant>

namespace zv {
struct Project;

struct PreparedPDFImport {
    struct Scans {
        QList<ScanFile> files;
    };
    struct Reference {
        QByteArray data;
    };
    std::variant<Scans, Reference> value;
};

namespace ProjectImport {

// Reads and checks the files for `kind` (off the UI thread): scans are split into logical pages,
// a reference PDF must be one unlocked PDF with pages and is kept byte for byte. The files' bytes
// are moved, not copied. `progress` is told after each scan file (done, total). Throws
// PDFSupportError, ProjectImportError or CancellationError.
PreparedPDFImport prepare(InputKind kind, QList<ProjectImportFile> files, std::stop_token stop = {},
                          const std::function<void(qsizetype, qsizetype)>& progress = {});

// Appends the scans after the project's scans.
void appendScans(Project& project, const QList<ScanFile>& scans);
// Stores the reference PDF of `kind` and clears every question's page, frames and suppressed
// pages on that document and every student's second corrections.
void replaceReference(Project& project, InputKind kind, const QByteArray& data);

// "De bestaande pdf en de koppelingen naar zijn pagina’s worden vervangen."
QString replacementDetail();

} // namespace ProjectImport
} // namespace zv
