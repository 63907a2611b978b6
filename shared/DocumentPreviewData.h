#pragma once
// The preview trailer of a project file: a preview PDF and a first-sheet JPEG appended as two extra
// members of the project's JSON object, so file previews read only the tail of the file.
// One source, shared by the app and both preview programs.
#include <QByteArray>
#include <QImage>
#include <functional>
#include <QSize>
#include <QString>
#include <optional>
#include <stdexcept>

namespace zv {

class ByteSink;

namespace DocumentPreviewData {

// Longest side of the first-sheet image; largest width and height the JPEG reader accepts.
inline constexpr int maximumDimension = 1600;
inline constexpr qsizetype maximumPDFBytes = qsizetype(1) << 28;   // 256 MiB
inline constexpr qsizetype maximumJPEGBytes = 786432;              // 768 KiB
inline constexpr qsizetype jpegReaderTail = 25 + 1048576 + 2;      // marker + Base64 of the largest JPEG + end

inline const QByteArray pdfMarker = QByteArrayLiteral(",\"quickLookPreviewPDF\":\"");
inline const QByteArray jpegMarker = QByteArrayLiteral(",\"quickLookPreviewJPEG\":\"");
inline const QByteArray memberEnd = QByteArrayLiteral("\"}");

// A trailer that cannot be read ("fileReadUnknown"), or a file error passed on unchanged.
class ReadError : public std::runtime_error {
public:
    enum class Kind { fileError, fileReadUnknown };
    ReadError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Inserts the PDF member before the closing brace; leaves the JSON unchanged when the PDF does not
// start with "%PDF-", is larger than 256 MiB, or the JSON does not end in "}".
void embedPDF(const QByteArray& pdf, QByteArray& json);
// Inserts the JPEG member before the closing brace; leaves the JSON unchanged when the JPEG is larger
// than 768 KiB or the JSON does not end in "}".
void embed(const QByteArray& jpeg, QByteArray& json);

// The same rules for a writer that streams the file: whether a PDF of `size` bytes beginning with
// `head` goes in, whether a JPEG of `size` bytes does.
bool takesPDF(const QByteArray& head, qsizetype size);
bool takesJPEG(qsizetype size);
// Writes one member to `out`: its marker, the Base64 text of the bytes `bytes` hands to its sink,
// and the closing quote. The file's closing brace follows the last member.
void writeMember(const QByteArray& marker, const std::function<void(ByteSink&)>& bytes, ByteSink& out);
// JPEG bytes of the image at quality 0.84, 0.64 or 0.44, whichever first fits in 768 KiB.
std::optional<QByteArray> encode(const QImage& image);

struct JPEGPreview {
    QByteArray bytes;
    QSize size;
};
// Reads the JPEG member from the tail of a project file: a JPEG of 1 to 1600 pixels a side that
// decodes. Throws ReadError; an image that does not decode is no preview (fileReadUnknown).
JPEGPreview read(const QString& path);

} // namespace DocumentPreviewData
} // namespace zv
