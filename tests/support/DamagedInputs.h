#pragma once
// Outside input made in code: deeply nested JSON and JPEGs whose header reads but whose image
// data is damaged.
#include <QByteArray>

namespace zv::fixtures {

enum class Nesting { arrays, objects, alternating };
// A JSON value of `depth` containers nested in each other ("[[null]]", {"a":{"a":null}}, or an
// array in an object in an array …), the innermost holding null.
QByteArray nestedJson(int depth, Nesting nesting);

// A real baseline JPEG of a 96 × 64 pattern, written by QImageWriter.
QByteArray sampleJpeg();

enum class JpegDamage {
    garbledScan,  // the second half of the entropy-coded data inverted bit for bit
    endInScan,    // an end-of-image marker in the middle of the entropy-coded data
    cutInScan,    // the file ends in the middle of the entropy-coded data
};
// sampleJpeg() with its markers up to the scan intact and its image data damaged.
QByteArray damagedJpeg(JpegDamage damage);

} // namespace zv::fixtures
