#pragma once
// Helpers of the preview program's sources.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace zv::quicklook::LegacyProjectPreview::Internal {

// Standard padded Base64 without line breaks or any character outside the alphabet, decoded in
// place; nothing when the text is not that.
std::optional<QByteArray> strictBase64(QByteArray&& text);

// Opens the file read-only; throws FileError.
void openForReading(QFile& file, const QString& path);

} // namespace zv::quicklook::LegacyProjectPreview::Internal
