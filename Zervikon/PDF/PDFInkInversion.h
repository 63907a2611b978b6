#pragma once
// The one colour mapping of the dark appearance: paper turns dark grey and black writing light
// grey, while coloured ink keeps its hue and is lifted in brightness.
#include <QByteArray>
#include <QImage>

#include <array>

namespace zv::PDFInkInversion {

// The grey level (0 … 1) of white paper after the mapping.
inline constexpr double paperShade = 0.075;

inline constexpr int cubeDimension = 32;

// The mapping of one sRGB colour, channels 0 … 1.
std::array<double, 3> map(double red, double green, double blue);

// The mapping sampled on a 32 × 32 × 32 grid: entries of four native floats (red, green, blue,
// alpha 1) for the colours (i, j, k) / 31, at position i + 32 j + 1024 k. Made once per process.
const QByteArray& colorCube();

// The page image through the colour cube (interpolated between its entries). Transparent pixels
// stay transparent. Null for a null image. An RGB32 or premultiplied image passed moved, and
// shared with nothing, is mapped in place: no second full-size image.
QImage inverted(QImage image);

// The exact mapping applied to every pixel; the reference for the cube.
QImage invertedExactly(const QImage& image);

} // namespace zv::PDFInkInversion
