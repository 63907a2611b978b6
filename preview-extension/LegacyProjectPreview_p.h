#pragma once
// Helpers of the preview program's sources.
#include "preview-extension/LegacyProjectPreview.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <optional>
#include <stop_token>

namespace zv::quicklook::LegacyProjectPreview::Internal {

// Decodes standard padded Base64 (no line breaks, no character outside the alphabet, padding only
// at the end) into `out`, which may be `text` itself. Returns the decoded length, or nothing when
// the text is not that.
std::optional<qsizetype> decodeBase64(const char* text, qsizetype length, char* out);

// The position of the last occurrence of `needle` in `haystack`, or -1.
qsizetype lastIndexOf(QByteArrayView haystack, QByteArrayView needle);

// Opens the file read-only; throws FileError.
void openForReading(QFile& file, const QString& path);

// How much of the file's end can hold the trailer's PDF member: the Base64 text of the largest
// accepted PDF, and room for the JPEG member and the end after it.
qint64 trailerTailLength(qint64 fileSize, const Limits& limits);
// The trailer's PDF in the tail of a file. Throws InvalidError (corruptProject).
QByteArray pdfInTail(QByteArrayView tail, const Limits& limits);

// A whole project file read for the rebuild, followed by the JSON parser's padding.
struct ProjectBytes {
    QByteArray buffer;
    qsizetype length = 0;
    QByteArrayView view() const { return QByteArrayView(buffer.constData(), length); }
};
inline constexpr qsizetype jsonPadding = 64;
// The rest of the open file (from its current position), at most maximumJSONBytes. Throws FileError
// and InvalidError (resourceLimit).
ProjectBytes readProject(QFile& file, const Limits& limits);
// The rebuild from the bytes of a project file.
Preview rebuild(const ProjectBytes& json, const Limits& limits, std::stop_token stop);

} // namespace zv::quicklook::LegacyProjectPreview::Internal
