#pragma once
// The helper's only contact with the model: checks the model folder, loads it once and answers
// one prompt with images at a time, greedily, each request in a fresh session.
#include <QImage>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LocalQwen {

enum class LocalQwenError { localDirectoryRequired, modelConfigurationMissing, invalidTokenLimit };

const char* description(LocalQwenError error);

class LocalQwenException : public std::exception {
public:
    explicit LocalQwenException(LocalQwenError error) : m_error(error) {}
    LocalQwenError error() const { return m_error; }
    const char* what() const noexcept override { return description(m_error); }

private:
    LocalQwenError m_error;
};

class ModelContainer;

class LocalQwenVLM {
public:
    // Throws LocalQwenException for the folder checks, LoadError when the folder cannot be loaded.
    explicit LocalQwenVLM(const std::string& modelDirectory);
    ~LocalQwenVLM();

    // The answer text, exactly as decoded (not trimmed). Throws LocalQwenException for a token
    // limit outside 1 to 2048, std::exception for any failure while generating.
    std::string respond(const std::string& instructions, const std::string& prompt, const std::vector<QImage>& images,
                        std::int64_t maximumTokens);

    const ModelContainer& container() const { return *m_container; }
    ModelContainer& container() { return *m_container; }

private:
    std::unique_ptr<ModelContainer> m_container;
    std::mutex m_mutex;
};

// The chat prompt of one request; `imageTokens` holds the merged token count of each image.
std::string chatPrompt(const std::string& instructions, const std::string& prompt, const std::vector<int>& imageTokens);

} // namespace LocalQwen
