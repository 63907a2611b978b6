#include "Zervikon/PDF/PDFInkInversion.h"

#include <algorithm>
#include <cmath>

namespace zv::PDFInkInversion {

namespace {

constexpr int n = cubeDimension;

int toByte(double v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

// Premultiplied ARGB: the layout both conversions below work on. An opaque image is mapped as
// RGB32 (its pixels are opaque premultiplied ones), so that no second full-size copy is made to
// drop the alpha channel afterwards. An image in that format that nothing else shares is the
// working copy itself.
QImage workingCopy(QImage image)
{
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return std::move(image).convertToFormat(format);
}

// Applies `invert` to every pixel that is not fully transparent of a premultiplied copy.
template <class Invert> QImage mapPixels(QImage image, Invert&& invert)
{
    if (image.isNull())
        return {};
    QImage result = workingCopy(std::move(image));
    if (result.isNull())
        return {};
    const bool opaque = result.format() == QImage::Format_RGB32;
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        if (opaque) {
            for (int x = 0; x < result.width(); ++x)
                line[x] = invert(line[x] | 0xff000000u);
        } else {
            for (int x = 0; x < result.width(); ++x)
                if (qAlpha(line[x]) != 0)
                    line[x] = invert(line[x]);
        }
    }
    return result;
}

} // namespace

std::array<double, 3> map(double r, double g, double b)
{
    const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double spread = std::max({r, g, b}) - std::min({r, g, b});
    const double c = std::clamp((spread - 0.04) / 0.17, 0.0, 1.0);
    const double s = c * c * (3 - 2 * c);
    const double grey = (paperShade + 0.85 * (1 - luminance)) * (1 - s);
    const double lift = std::max(0.48 - luminance, 0.0);
    return {grey + s * std::min(r + lift, 1.0), grey + s * std::min(g + lift, 1.0),
            grey + s * std::min(b + lift, 1.0)};
}

const QByteArray& colorCube()
{
    static const QByteArray cube = [] {
        QByteArray data(n * n * n * 4 * qsizetype(sizeof(float)), Qt::Uninitialized);
        auto* out = reinterpret_cast<float*>(data.data());
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const auto rgb = map(i / double(n - 1), j / double(n - 1), k / double(n - 1));
                    float* entry = out + 4 * (i + n * j + n * n * k);
                    entry[0] = float(rgb[0]);
                    entry[1] = float(rgb[1]);
                    entry[2] = float(rgb[2]);
                    entry[3] = 1.0f;
                }
        return data;
    }();
    return cube;
}

QImage inverted(QImage image)
{
    const float* cube = reinterpret_cast<const float*>(colorCube().constData());

    // Per channel byte value: the lower grid index and the weight of the upper one.
    struct Step {
        int index;
        float weight;
    };
    static const std::array<Step, 256> steps = [] {
        std::array<Step, 256> s{};
        for (int v = 0; v < 256; ++v) {
            const double position = v * (n - 1) / 255.0;
            const int index = std::min(int(position), n - 2);
            s[size_t(v)] = {index, float(position - index)};
        }
        return s;
    }();

    // Paper and print repeat the same colour over long runs: remember the last pixel's result.
    QRgb lastPixel = 0, lastResult = 0;
    return mapPixels(std::move(image), [&](QRgb pixel) {
        if (pixel == lastPixel)
            return lastResult;
        const int a = qAlpha(pixel);
        const QRgb plain = a == 255 ? pixel : qUnpremultiply(pixel);
        const Step r = steps[size_t(qRed(plain))];
        const Step g = steps[size_t(qGreen(plain))];
        const Step b = steps[size_t(qBlue(plain))];
        float mixed[3] = {0, 0, 0};
        for (int corner = 0; corner < 8; ++corner) {
            const int di = corner & 1, dj = (corner >> 1) & 1, dk = (corner >> 2) & 1;
            const float w = (di ? r.weight : 1 - r.weight) * (dj ? g.weight : 1 - g.weight) *
                            (dk ? b.weight : 1 - b.weight);
            if (w == 0)
                continue;
            const float* entry = cube + 4 * ((r.index + di) + n * (g.index + dj) + n * n * (b.index + dk));
            mixed[0] += w * entry[0];
            mixed[1] += w * entry[1];
            mixed[2] += w * entry[2];
        }
        const double scale = a;
        lastPixel = pixel;
        lastResult = qRgba(toByte(mixed[0] * scale), toByte(mixed[1] * scale), toByte(mixed[2] * scale), a);
        return lastResult;
    });
}

QImage invertedExactly(const QImage& image)
{
    return mapPixels(image, [](QRgb pixel) {
        const int a = qAlpha(pixel);
        const double alpha = a / 255.0;
        const auto rgb = map(qRed(pixel) / 255.0 / alpha, qGreen(pixel) / 255.0 / alpha, qBlue(pixel) / 255.0 / alpha);
        return qRgba(toByte(rgb[0] * alpha * 255), toByte(rgb[1] * alpha * 255), toByte(rgb[2] * alpha * 255), a);
    });
}

} // namespace zv::PDFInkInversion
