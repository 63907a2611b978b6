#pragma once
// Outside input made in code: deeply nested JSON and JPEGs whose header reads but whose image
// data is damaged.
#include <QByteArray>

namespace zv::test {

enum class Nesting { arrays, objects, alternating };
// A JSON value of `depth` containers nested in each other ("[[null]]", {"a":{"a":null}}, or an
// array in an object in an array …), the innermost holding null.
QByteArray nestedJson(int depth, Nesting nesting);

// A real baseline JPEG of a 96 × 64 pattern, written by QImageWriter.
QByteArray sampleJpeg();

// sampleJpeg() with its markers up to the scan intact and the second half of its image data
// inverted bit for bit, which the decoder gives up on.
QByteArray garbledJpeg();

} // namespace zv::test
