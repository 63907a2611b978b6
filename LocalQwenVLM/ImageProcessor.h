#pragma once
// The model's image processor: RGB on white, "smart resize" to multiples of patch x merge within
// the pixel limits, PIL's antialiased bicubic resampling, normalisation, and the patches in
// merge-block-major order (four consecutive patches form one merged token).
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace LocalQwen {

struct PreprocessorConfig {
    int patch = 16;
    int merge = 2;
    int temporalPatch = 2;
    float mean[3] = {0.5f, 0.5f, 0.5f};
    float std[3] = {0.5f, 0.5f, 0.5f};
    long long minPixels = 65536;
    long long maxPixels = 16777216;
};

// Reads preprocessor_config.json; throws LoadError on settings it does not know.
PreprocessorConfig parsePreprocessorConfig(const std::string& path);

// The merged image tokens one image may take (ZERVIKON_QWEN_IMAGE_TOKENS, default 1280, not below
// 1024): the prompts ask for coordinates, so pages keep enough detail.
int imageTokenBudget();

struct ImageSize {
    int height = 0;
    int width = 0;
};
// Sides that are multiples of `factor` (round half to even), grown or shrunk to the pixel limits.
// Throws std::invalid_argument for an aspect ratio over 200.
ImageSize smartResize(int height, int width, int factor, long long minPixels, long long maxPixels);

// 8-bit RGB rows (width * 3 bytes each) of an image composited on white.
std::vector<std::uint8_t> rgbOnWhite(const QImage& image);
// PIL's bicubic resampling of 8-bit RGB (fixed-point coefficients, horizontal pass first).
std::vector<std::uint8_t> resizeBicubic(const std::vector<std::uint8_t>& rgb, int width, int height, int outWidth,
                                        int outHeight);

struct ImagePatches {
    int gridH = 0; // patches per column
    int gridW = 0; // patches per row
    int patchValues = 0; // patch * patch * 3, ordered (row, column, channel)
    std::vector<float> values; // gridH * gridW patches, merge-block-major
    int mergedTokens(int merge) const { return gridH * gridW / (merge * merge); }
};

ImagePatches preprocessImage(const QImage& image, const PreprocessorConfig& config, int tokenBudget);

} // namespace LocalQwen
