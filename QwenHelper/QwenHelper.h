#pragma once
// The program entry of zervikon-qwen: argument check, model load, the request loop.
#include <QImage>

#include <optional>
#include <string>
#include <vector>

namespace LocalQwen {
class LocalQwenVLM;
}

namespace QwenHelper {

// Unusable image data; selects the reply "Lokale verwerking mislukt.".
enum class RequestError { invalidImage };

// The first frame of an image file in any readable format, orientation metadata not applied.
std::optional<QImage> decodeImage(const std::string& base64);

// Answers one input line with one reply line (with its LF).
std::string answerLine(LocalQwen::LocalQwenVLM& model, std::string& line, bool tooLong);

// The whole program; returns the exit status.
int run(int argc, char** argv);

} // namespace QwenHelper
