#pragma once
// Turning a project file of any size and condition into a preview PDF, within fixed limits: the
// PDF stored in the file's preview trailer, or one rebuilt from the scans embedded in the project
// JSON. Nothing here renders to pixels, caches or writes files.
#include "preview-extension/PreviewPdf.h"
#include "shared/DocumentPreviewData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <variant>

namespace zv::quicklook::LegacyProjectPreview {

// The one record of limits that bounds every read, decode and write.
struct Limits {
    qint64 maximumJSONBytes = 50331648;   // the project file read whole for a rebuild
    qint64 maximumScanBytes = 25165824;   // the decoded PDF of one scan
    qint64 maximumSourceBytes = 33554432; // the decoded PDFs of all scans together
    qint64 maximumOutputBytes = 50331648; // a trailer PDF, a scan returned as it is, a rebuilt PDF
    qint64 maximumScans = 128;
    qint64 maximumPages = 512;  // any accepted PDF; all scans together; removed indices and sheets of a scan
    qint64 maximumNesting = 64; // bracket depth of the project JSON
    double maximumPageDimension = 4000; // points, each side of a page's displayed box

    static const Limits standard;
};
inline const Limits Limits::standard{};

// Why no preview came out. Never shown: the next attempt follows.
enum class Invalid { resourceLimit = 0, corruptProject = 1, corruptScan = 2, noPages = 3 };

class InvalidError : public std::runtime_error {
public:
    explicit InvalidError(Invalid kind);
    Invalid kind() const { return kind_; }

private:
    Invalid kind_;
};

// The file could not be opened, positioned or read.
class FileError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The project JSON does not decode into the fields a rebuild reads.
class DecodeError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The request was cancelled while pages were drawn.
class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("cancelled") {}
};

// Where the preview PDF came from.
enum class Origin { embeddedA4, originalSource, reconstructedSource, retainedSource };
const char* originName(Origin origin);

struct Preview {
    QByteArray data;
    QSizeF size; // the displayed size of the first page, in points
    qint64 pageCount = 0;
    Origin origin = Origin::embeddedA4;
};

// The marker that opens the PDF member of the preview trailer.
inline const QByteArray& embeddedField = DocumentPreviewData::pdfMarker;

// ---- Limits, PDF acceptance and the trailer's PDF.

// The page's crop box size, turned by its rotation. Throws InvalidError (corruptScan) for a box that
// is not finite, not positive, or larger than maximumPageDimension.
QSizeF displayedSize(const PdfDocument& document, qint64 page, const Limits& limits);
// The bytes opened as an unlocked PDF of 1 to maximumPages pages, each with a usable box. The
// document keeps its bytes. Throws InvalidError (corruptScan).
std::unique_ptr<PdfDocument> validatedPDF(const QByteArray& data, const Limits& limits);
// The PDF of the file's preview trailer, found in the tail of the file, not yet opened. Throws
// FileError, and InvalidError (corruptProject) for everything else.
QByteArray embeddedPDF(const QString& path, const Limits& limits);

// ---- Rebuilding from the embedded scans.

// One half-page pair of an A3 sheet side: scan page indices.
struct Side {
    qint64 left = 0;
    qint64 right = 0;
};
struct Sheet {
    Side front;
    std::optional<Side> back;
};

// One output page: a scan page on a page of its own size, or an A3 landscape side whose halves
// hold a scan page each (an absent half stays white).
struct SourcePage {
    const PdfDocument* document = nullptr;
    qint64 index = 0;
};
struct SidePages {
    std::optional<SourcePage> left;
    std::optional<SourcePage> right;
};
using PagePlan = std::variant<SourcePage, SidePages>;

// Rebuilds a preview PDF from the scans in the project JSON. Throws FileError, DecodeError,
// InvalidError and CancelledError.
Preview sourcePDF(const QString& path, const Limits& limits, std::stop_token stop = {});
// One pass over the bytes, strings skipped: depth above `maximum` is resourceLimit; a closing
// bracket too many, an open bracket or string at the end are corruptProject.
void checkNesting(QByteArrayView data, qint64 maximum);
// The sides of the scan's sheets when they hold every page exactly once and every page is an
// A-series portrait page; nothing otherwise.
std::optional<QList<Side>> validSides(const std::optional<QList<Sheet>>& sheets, const PdfDocument& document,
                                      const Limits& limits);
// A new PDF of the planned pages, at most maximumOutputBytes. Throws InvalidError and
// CancelledError (tested before each page).
QByteArray render(const QList<PagePlan>& plans, const Limits& limits, std::stop_token stop = {});

// ---- The order of attempts.

// The trailer's PDF when it passes, else the rebuild. Throws InvalidError (corruptProject) for a
// path that is not a regular file, and whatever the rebuild throws.
Preview preferredPDF(const QString& path, const Limits& limits = Limits::standard, std::stop_token stop = {});

} // namespace zv::quicklook::LegacyProjectPreview
