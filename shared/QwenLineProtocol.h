#pragma once
// The line protocol between the app and its local-model helper `zervikon-qwen`: one JSON request
// object per line to the helper, one JSON reply object per line back. Its keys, the helper's two
// failure replies and the limits of the lines. One header, shared by the helper and the app.
#include <cstddef>

namespace zv::QwenLineProtocol {

// The request's keys, all four required: the system instructions (string), the user's prompt
// (string), the images (array of Base64 texts of whole image files) and the answer's token limit
// (integer).
inline constexpr char instructionsKey[] = "instructions";
inline constexpr char promptKey[] = "prompt";
inline constexpr char imagesKey[] = "images";
inline constexpr char maximumTokensKey[] = "maximumTokens";

// The reply's keys: every reply holds exactly one of them.
inline constexpr char textKey[] = "text";
inline constexpr char errorKey[] = "error";

// The texts of "error": a line that is no request, and a request that could not be answered.
inline constexpr char invalidRequest[] = "Ongeldige aanvraag.";
inline constexpr char processingFailed[] = "Lokale verwerking mislukt.";

// The longest request line the helper reads (without its line feed), and its most images.
inline constexpr std::size_t maximumRequestBytes = 67'108'864; // 64 MiB
inline constexpr int maximumImages = 8;
// The app takes a reply line only when it is shorter than this, its line feed included.
inline constexpr std::size_t replyLimitBytes = 131'072;

} // namespace zv::QwenLineProtocol
