#pragma once
// Builds the bytes of a saved project: its JSON with the preview trailer appended (a preview PDF of
// the whole project and a JPEG of the first scanned sheet). Shared by the copies of one document;
// its state is the last first-sheet image and the pages of the last corrected preview PDF, which a
// save takes over while their scan page, corrections and ink are unchanged. Safe to use from the
// save thread. The file is written to a sink in pieces: the imported files and the preview go
// into it as Base64 straight from their bytes, never held as text.
#include "Platform/Files/ByteSink.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/PDF/PDFExport.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace zv {
struct Project;
namespace pdf {
class PartsDocument;
}

class ProjectDocumentPreview {
public:
    // The last first-sheet result: the scan it was made from and its JPEG (absent: none could be made).
    struct SavedPreview {
        ScanFile scan;
        std::optional<QByteArray> jpeg;
    };

    ProjectDocumentPreview();
    ~ProjectDocumentPreview();

    // Writes the project (throws EncodeError) and appends the preview members there are to write.
    // A preview that cannot be made is left out; it never fails the save.
    void write(const Project& project, ByteSink& out);
    QByteArray encode(const Project& project);
    // The project's JSON alone, without a trailer (throws EncodeError).
    static void writeWithoutPreview(const Project& project, ByteSink& out);
    static QByteArray encodeWithoutPreview(const Project& project);

    // The cached first-sheet entry (tests).
    std::optional<SavedPreview> cachedPreview();
    // How many pages of its corrected preview PDF the last save drew anew (tests).
    int pagesDrawnByLastSave() const { return drawn_.load(); }

private:
    // The preview PDF: every page corrected on A4 once the project has students with pages and
    // questions, else the scan pages as they are (booklet sides on A3). None without pages.
    // Throws PDFSupportError.
    struct PreviewPDF;
    std::optional<PreviewPDF> fullPDF(const Project& project);
    struct Prepared;
    Prepared prepare(const Project& project);
    // The JPEG of the first scanned sheet, cached while the first scan is unchanged.
    std::optional<QByteArray> firstSheetPreview(const QList<ScanFile>& scans);

    std::mutex cacheLock_;
    std::optional<SavedPreview> cached_;
    PDFSupport::A4PageStore pages_;
    std::atomic<int> drawn_ = 0;
};

} // namespace zv
