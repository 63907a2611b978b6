#pragma once
// PNG bytes of a thumbnail: 8-bit RGB rows with the Sub filter, deflated by zlib at its fastest (a
// file manager stores the thumbnail again in its own cache). Qt's PNG writer would first load every
// image plugin to see whether one of them writes PNG, which costs more than the whole thumbnail.
#include <QByteArray>
#include <QImage>

#include <optional>

namespace zv::quicklook {

// Nothing for a null image, or when zlib fails.
std::optional<QByteArray> pngBytes(const QImage& image);

} // namespace zv::quicklook
