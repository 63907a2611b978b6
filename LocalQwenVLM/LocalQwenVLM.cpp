/*
 * Checks a model folder, loads it once and hands requests to the loaded model one at a time. The
 * constructor rejects a bad path before any loading starts, and respond rejects a bad token limit
 * before it waits for the mutex. chatPrompt only builds text and uses no state of the class.
 */
#include "LocalQwenVLM/LocalQwenVLM.h"

#include "LocalQwenVLM/ModelContainer.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace LocalQwen {

const char* description(LocalQwenError error)
{
    switch (error) {
    case LocalQwenError::localDirectoryRequired: return "Selecteer een lokale modelmap.";
    case LocalQwenError::modelConfigurationMissing: return "De modelmap bevat geen config.json.";
    case LocalQwenError::invalidTokenLimit: return "Ongeldige maximale antwoordlengte.";
    }
    return "";
}

std::string chatPrompt(const std::string& instructions, const std::string& prompt, const std::vector<int>& imageTokens)
{
    std::string text = "<|im_start|>system\n" + instructions + "<|im_end|>\n<|im_start|>user\n";
    for (int count : imageTokens) {
        text += "<|vision_start|>";
        // One pad marker is 13 bytes, so an image of 100 tokens reserves 1300 bytes for its
        // markers plus 64 to spare, enough for the closing marker without another allocation.
        text.reserve(text.size() + std::size_t(count) * 13 + 64);
        for (int i = 0; i < count; ++i)
            text += "<|image_pad|>";
        text += "<|vision_end|>";
    }
    text += prompt;
    text += "<|im_end|>\n<|im_start|>assistant\n";
    return text;
}

LocalQwenVLM::LocalQwenVLM(const std::string& modelDirectory)
{
    if (modelDirectory.empty())
        throw LocalQwenException(LocalQwenError::localDirectoryRequired);
    const QString standardized = QDir::cleanPath(QFileInfo(QString::fromStdString(modelDirectory)).absoluteFilePath());
    const QFileInfo folder(standardized);
    if (!folder.exists() || !folder.isDir())
        throw LocalQwenException(LocalQwenError::localDirectoryRequired);
    const QFileInfo config(QDir(standardized).filePath(QStringLiteral("config.json")));
    if (!config.exists() || config.isDir())
        throw LocalQwenException(LocalQwenError::modelConfigurationMissing);
    setThreadCount(defaultThreadCount());
    m_container = std::make_unique<ModelContainer>(standardized.toStdString(), selectKernels());
}

// Defined here because ModelContainer is incomplete in the header, and unique_ptr needs the full
// type to delete it.
LocalQwenVLM::~LocalQwenVLM() = default;

std::string LocalQwenVLM::respond(const std::string& instructions, const std::string& prompt,
                                  const std::vector<QImage>& images, std::int64_t maximumTokens)
{
    // This range also makes the narrowing to int below lossless.
    if (maximumTokens < 1 || maximumTokens > 2048)
        throw LocalQwenException(LocalQwenError::invalidTokenLimit);
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_container->respond(instructions, prompt, images, int(maximumTokens));
}

} // namespace LocalQwen
