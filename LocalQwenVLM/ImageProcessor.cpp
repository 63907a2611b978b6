/*
 * Turns an image into the float patches that the vision model takes. preprocessImage drives the
 * path: a token budget becomes a pixel limit, smartResize picks the target sides, rgbOnWhite
 * flattens the picture to packed RGB, resizeBicubic scales it, and the closing loops normalise it
 * and cut it up. The settings come from parsePreprocessorConfig, whose checks the later steps lean
 * on: a positive patch size and std, and pixel limits in the right order. No state is kept between
 * calls; bad settings end in LoadError, impossible image sizes in std::invalid_argument.
 */
#include "LocalQwenVLM/ImageProcessor.h"

#include "LocalQwenVLM/ModelConfig.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace LocalQwen {

// Keys that are absent keep their defaults, so an empty object parses to patch 16, merge 2 and std
// 0.5. Mean and std are taken over only as arrays of exactly three entries.
PreprocessorConfig parsePreprocessorConfig(const std::string& path)
{
    const QJsonObject o = readJsonObject(path, "preprocessor_config.json");
    PreprocessorConfig c;
    c.patch = o.value(QLatin1String("patch_size")).toInt(16);
    c.merge = o.value(QLatin1String("merge_size")).toInt(2);
    c.temporalPatch = o.value(QLatin1String("temporal_patch_size")).toInt(2);
    const QJsonArray mean = o.value(QLatin1String("image_mean")).toArray();
    const QJsonArray std = o.value(QLatin1String("image_std")).toArray();
    for (int i = 0; i < 3; ++i) {
        if (mean.size() == 3)
            c.mean[i] = float(mean.at(i).toDouble());
        if (std.size() == 3)
            c.std[i] = float(std.at(i).toDouble(1));
        // Tested after the cast to float, so a tiny double that became 0 is caught too, and
        // negated so that NaN fails. preprocessImage divides by this value.
        if (!(c.std[i] > 0))
            throw LoadError("preprocessor_config.json: bad image_std");
    }
    const QJsonObject size = o.value(QLatin1String("size")).toObject();
    // Despite the key names these are pixel counts, not side lengths: smartResize compares them
    // with height * width.
    if (size.contains(QLatin1String("shortest_edge")))
        c.minPixels = (long long)size.value(QLatin1String("shortest_edge")).toDouble();
    if (size.contains(QLatin1String("longest_edge")))
        c.maxPixels = (long long)size.value(QLatin1String("longest_edge")).toDouble();
    // Read after the `size` object, so the top-level keys win when both are present.
    if (o.contains(QLatin1String("min_pixels")))
        c.minPixels = (long long)o.value(QLatin1String("min_pixels")).toDouble();
    if (o.contains(QLatin1String("max_pixels")))
        c.maxPixels = (long long)o.value(QLatin1String("max_pixels")).toDouble();
    // 3 is bicubic in PIL's numbering, the one filter resizeBicubic implements.
    const int resample = o.value(QLatin1String("resample")).toInt(3);
    if (resample != 3 || c.patch <= 0 || c.merge != 2 || c.temporalPatch <= 0 || c.minPixels < 0
        || c.maxPixels < c.minPixels)
        throw LoadError("preprocessor_config.json: settings this runtime does not know");
    return c;
}

int imageTokenBudget()
{
    if (const char* v = std::getenv("ZERVIKON_QWEN_IMAGE_TOKENS")) {
        // atoi gives 0 for text that is no number, which falls through to the default. Positive
        // values are clamped: 500 becomes 1024 and 20000 becomes 16384.
        const int n = std::atoi(v);
        if (n > 0)
            return std::clamp(n, 1024, 16384);
    }
    return 1280;
}

ImageSize smartResize(int height, int width, int factor, long long minPixels, long long maxPixels)
{
    if (height <= 0 || width <= 0)
        throw std::invalid_argument("empty image");
    if (double(std::max(height, width)) / std::min(height, width) > 200)
        throw std::invalid_argument("aspect ratio over 200");
    auto roundEven = [](double v) { return std::nearbyint(v); }; // the default rounding mode: half to even
    // With factor 32 a side of 80 is 2.5 units and rounds to 64, while 112 is 3.5 units and rounds
    // to 128.
    double h = roundEven(double(height) / factor) * factor;
    double w = roundEven(double(width) / factor) * factor;
    if (h * w > double(maxPixels)) {
        // The ratio comes from the original sides, not the rounded ones, to keep the shape. For
        // 3000 x 2000 with factor 32 and a limit of 1310720, beta is about 2.14 and the sides
        // become 43 * 32 = 1376 and 29 * 32 = 928. Rounding down keeps the area within the limit,
        // unless a side had to be raised to one factor.
        const double beta = std::sqrt(double(height) * width / double(maxPixels));
        h = std::max<double>(factor, std::floor(height / beta / factor) * factor);
        w = std::max<double>(factor, std::floor(width / beta / factor) * factor);
    } else if (h * w < double(minPixels)) {
        // Rounding up here reaches the minimum: 100 x 100 with a minimum of 65536 gives beta 2.56
        // and 256 x 256. A side that rounded to 0 also lands here when the minimum is positive,
        // and comes out as at least one factor.
        const double beta = std::sqrt(double(minPixels) / (double(height) * width));
        h = std::ceil(height * beta / factor) * factor;
        w = std::ceil(width * beta / factor) * factor;
    }
    return {int(h), int(w)};
}

std::vector<std::uint8_t> rgbOnWhite(const QImage& image)
{
    const int w = image.width(), h = image.height();
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 3);
    if (!image.hasAlphaChannel()) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        // Row by row, because QImage pads its scan lines to 4 bytes and the output is packed.
        for (int y = 0; y < h; ++y)
            std::copy_n(rgb.constScanLine(y), std::size_t(w) * 3, out.data() + std::size_t(y) * w * 3);
        return out;
    }
    // Alpha composited over opaque white as PIL's alpha_composite does it (7 fraction bits).
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = rgba.constScanLine(y);
        std::uint8_t* d = out.data() + std::size_t(y) * w * 3;
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
            const std::uint32_t a = s[3];
            // A shortcut: the formula below gives 255 for alpha 0 as well.
            if (a == 0) {
                d[0] = d[1] = d[2] = 255;
                continue;
            }
            // Over an opaque background outa255 is 65025 whatever the alpha, so coef1 is a * 128
            // and the two coefficients add up to 32640. Black at alpha 128 gives coef1 16384,
            // coef2 16256, t 4161664 and a result of 127. The products stay below 2^32, which the
            // unsigned type needs.
            const std::uint32_t blend = 255 * (255 - a);
            const std::uint32_t outa255 = a * 255 + blend;
            const std::uint32_t coef1 = a * 255 * 255 * (1u << 7) / outa255;
            const std::uint32_t coef2 = 255 * (1u << 7) - coef1;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t t = s[c] * coef1 + 255 * coef2 + (0x80u << 7);
                // The shifts divide by 255 and then drop the 7 fraction bits. Changing their order
                // or the rounding term can shift results by one level.
                d[c] = std::uint8_t(((((t >> 8) + t) >> 8)) >> 7);
            }
        }
    }
    return out;
}

namespace {

// Leaves 22 fraction bits in a weight. A pixel of 255 times weight 1.0 is about 1.07e9, half the
// range of int, so sums that overshoot because of negative weights still fit.
constexpr int kPrecision = 32 - 8 - 2;

// Cubic kernel that is 1 at 0 and 0 at the other whole numbers. Halfway between pixels the weights
// are -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1.
double bicubic(double x)
{
    constexpr double a = -0.5;
    if (x < 0)
        x = -x;
    if (x < 1)
        return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2)
        return (((x - 5) * x + 8) * x - 4) * a;
    return 0;
}

struct Coefficients {
    int ksize = 0;
    std::vector<int> bounds; // per output: first input, count
    std::vector<int> k;      // per output: ksize fixed-point weights
};

// When shrinking, the kernel is stretched by the scale so that it averages the skipped pixels.
// Going from 8 to 4 the support is 4 and ksize 9; output 0 has its centre at 1 and reads inputs 0
// to 4. When enlarging, the support stays at 2.
Coefficients precompute(int inSize, int outSize)
{
    Coefficients c;
    const double scale = double(inSize) / outSize;
    const double filterscale = std::max(scale, 1.0);
    const double support = 2.0 * filterscale;
    c.ksize = int(std::ceil(support)) * 2 + 1;
    c.bounds.resize(std::size_t(outSize) * 2);
    c.k.assign(std::size_t(outSize) * c.ksize, 0);
    std::vector<double> kk(std::size_t(c.ksize));
    for (int xx = 0; xx < outSize; ++xx) {
        const double center = (xx + 0.5) * scale;
        const double ss = 1.0 / filterscale;
        int xmin = int(center - support + 0.5);
        if (xmin < 0)
            xmin = 0;
        int xmax = int(center + support + 0.5);
        if (xmax > inSize)
            xmax = inSize;
        xmax -= xmin;
        double ww = 0;
        for (int x = 0; x < xmax; ++x) {
            kk[std::size_t(x)] = bicubic((x + xmin - center + 0.5) * ss);
            ww += kk[std::size_t(x)];
        }
        for (int x = 0; x < xmax; ++x) {
            // Windows cut off at the image edge lose part of their weight; dividing by the sum
            // keeps flat areas at their level.
            const double v = ww != 0 ? kk[std::size_t(x)] / ww : kk[std::size_t(x)];
            c.k[std::size_t(xx) * c.ksize + x] = v < 0 ? int(-0.5 + v * (1 << kPrecision)) : int(0.5 + v * (1 << kPrecision));
        }
        c.bounds[std::size_t(xx) * 2] = xmin;
        c.bounds[std::size_t(xx) * 2 + 1] = xmax;
    }
    return c;
}

// Expects a sum that already holds the half unit for rounding. Negative weights can push it below
// 0 or above 255, hence the clamp.
std::uint8_t clip8(int v)
{
    v >>= kPrecision;
    return std::uint8_t(std::clamp(v, 0, 255));
}

} // namespace

std::vector<std::uint8_t> resizeBicubic(const std::vector<std::uint8_t>& rgb, int width, int height, int outWidth,
                                        int outHeight)
{
    if (width == outWidth && height == outHeight)
        return rgb;
    const Coefficients hc = precompute(width, outWidth);
    const Coefficients vc = precompute(height, outHeight);
    const bool horizontal = outWidth != width;
    const bool vertical = outHeight != height;
    int first = 0, rows = height;
    std::vector<std::uint8_t> temp;
    const std::vector<std::uint8_t>* source = &rgb;
    int sourceWidth = width;
    std::vector<int> vbounds = vc.bounds;
    if (horizontal) {
        if (vertical) {
            // The horizontal pass makes just the rows that the vertical windows read, and the
            // window starts are rebased to match. With the bounds from precompute that span is the
            // full height.
            first = vc.bounds[0];
            rows = vc.bounds[std::size_t(outHeight) * 2 - 2] + vc.bounds[std::size_t(outHeight) * 2 - 1] - first;
            for (int i = 0; i < outHeight; ++i)
                vbounds[std::size_t(i) * 2] -= first;
        }
        temp.resize(std::size_t(outWidth) * rows * 3);
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* in = rgb.data() + std::size_t(y + first) * width * 3;
            std::uint8_t* out = temp.data() + std::size_t(y) * outWidth * 3;
            for (int xx = 0; xx < outWidth; ++xx) {
                const int xmin = hc.bounds[std::size_t(xx) * 2], xmax = hc.bounds[std::size_t(xx) * 2 + 1];
                const int* k = hc.k.data() + std::size_t(xx) * hc.ksize;
                int s0 = 1 << (kPrecision - 1), s1 = s0, s2 = s0;
                for (int x = 0; x < xmax; ++x) {
                    const std::uint8_t* p = in + std::size_t(x + xmin) * 3;
                    s0 += p[0] * k[x];
                    s1 += p[1] * k[x];
                    s2 += p[2] * k[x];
                }
                out[3 * xx] = clip8(s0);
                out[3 * xx + 1] = clip8(s1);
                out[3 * xx + 2] = clip8(s2);
            }
        }
        source = &temp;
        sourceWidth = outWidth;
    }
    // Equal sizes returned at the top, so without a vertical pass the horizontal one has run and
    // filled temp.
    if (!vertical)
        return temp;
    std::vector<std::uint8_t> out(std::size_t(sourceWidth) * outHeight * 3);
    for (int yy = 0; yy < outHeight; ++yy) {
        const int ymin = vbounds[std::size_t(yy) * 2], ymax = vbounds[std::size_t(yy) * 2 + 1];
        const int* k = vc.k.data() + std::size_t(yy) * vc.ksize;
        std::uint8_t* o = out.data() + std::size_t(yy) * sourceWidth * 3;
        for (int x = 0; x < sourceWidth * 3; ++x) {
            int s = 1 << (kPrecision - 1);
            for (int y = 0; y < ymax; ++y)
                s += (*source)[std::size_t(y + ymin) * sourceWidth * 3 + x] * k[y];
            o[x] = clip8(s);
        }
    }
    return out;
}

ImagePatches preprocessImage(const QImage& image, const PreprocessorConfig& config, int tokenBudget)
{
    const int factor = config.patch * config.merge;
    // One merged token covers factor x factor pixels: 1280 tokens at factor 32 allow 1310720
    // pixels. A budget below minPixels is raised to it, so the limits never cross.
    const long long budgetPixels = (long long)tokenBudget * factor * factor;
    const ImageSize size = smartResize(image.height(), image.width(), factor, config.minPixels,
                                       std::min(config.maxPixels, std::max(budgetPixels, config.minPixels)));
    const std::vector<std::uint8_t> rgb =
        resizeBicubic(rgbOnWhite(image), image.width(), image.height(), size.width, size.height);
    ImagePatches p;
    const int P = config.patch, M = config.merge;
    p.gridH = size.height / P;
    p.gridW = size.width / P;
    p.patchValues = P * P * 3;
    p.values.resize(std::size_t(p.gridH) * p.gridW * p.patchValues);
    float scale[3], offset[3];
    for (int c = 0; c < 3; ++c) {
        // (v / 255 - mean) / std folded into one multiplication and one addition; mean and std of
        // 0.5 map 0 to -1 and 255 to 1.
        scale[c] = 1.0f / 255.0f / config.std[c];
        offset[c] = -config.mean[c] / config.std[c];
    }
    std::size_t index = 0;
    // With merge 2, patches 0 to 3 are the top left block: two from patch row 0, then two from row
    // 1. Patch 4 starts the next block at patch column 2. The grid divides evenly because
    // smartResize gave sides that are multiples of patch * merge.
    for (int bh = 0; bh < p.gridH / M; ++bh)
        for (int bw = 0; bw < p.gridW / M; ++bw)
            for (int ih = 0; ih < M; ++ih)
                for (int iw = 0; iw < M; ++iw, ++index) {
                    const int py0 = (bh * M + ih) * P, px0 = (bw * M + iw) * P;
                    float* v = p.values.data() + index * p.patchValues;
                    for (int y = 0; y < P; ++y)
                        for (int x = 0; x < P; ++x)
                            for (int c = 0; c < 3; ++c)
                                *v++ = rgb[(std::size_t(py0 + y) * size.width + px0 + x) * 3 + c] * scale[c] + offset[c];
                }
    return p;
}

} // namespace LocalQwen
