#pragma once
// Builds the bytes of a saved project: its JSON with the preview trailer appended (a preview PDF of
// the whole project and a JPEG of the first scanned sheet). Shared by the copies of one document;
// its only state is the last first-sheet image. Safe to use from the save thread.
#include "Zervikon/Model/ScanFile.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <mutex>
#include <optional>

namespace zv {
struct Project;

class ProjectDocumentPreview {
public:
    // The last first-sheet result: the scan it was made from and its JPEG (absent: none could be made).
    struct SavedPreview {
        ScanFile scan;
        std::optional<QByteArray> jpeg;
    };

    // Encodes the project (throws EncodeError) and appends the preview members there are to write.
    // A preview that cannot be made is left out; it never fails the save.
    QByteArray encode(const Project& project);
    // The project's JSON alone, without a trailer (throws EncodeError).
    static QByteArray encodeWithoutPreview(const Project& project);

    // The cached entry (tests).
    std::optional<SavedPreview> cachedPreview();

private:
    // The preview PDF: every page corrected on A4 once the project has students with pages and
    // questions, else the scan pages as they are (booklet sides on A3). None without pages.
    // Throws PDFSupportError.
    static std::optional<QByteArray> fullPDF(const Project& project);
    // The JPEG of the first scanned sheet, cached while the first scan is unchanged.
    std::optional<QByteArray> firstSheetPreview(const QList<ScanFile>& scans);

    std::mutex cacheLock_;
    std::optional<SavedPreview> cached_;
};

} // namespace zv
