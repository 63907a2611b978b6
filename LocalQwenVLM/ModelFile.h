#pragma once
// The model folder's files as the loader opens them: only regular files (links followed), each no
// larger than its format allows, checked before a byte is read, and never a wait on a FIFO or a
// device.
#include <QByteArray>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace LocalQwen {

// A failure while loading the model folder; the text is for people running the helper by hand.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The JSON settings and the chat template: a few kilobytes in the real folder.
constexpr std::uint64_t kSettingsFileLimit = 1u << 20;
// tokenizer.json: 11,422,654 bytes for the Qwen3 vocabulary.
constexpr std::uint64_t kTokenizerFileLimit = 64u << 20;

// An open regular file of at most `limit` bytes. Throws LoadError, naming `what`, for a path that
// is missing, names anything but a regular file, or is larger than `limit`.
class ModelFile {
public:
    ModelFile(const std::string& path, const char* what, std::uint64_t limit);
    ~ModelFile();
    ModelFile(const ModelFile&) = delete;
    ModelFile& operator=(const ModelFile&) = delete;

    int descriptor() const { return m_fd; }
    std::uint64_t size() const { return m_size; }
    // The whole file; a file that grows or shrinks while it is read is a LoadError.
    QByteArray readAll() const;

private:
    std::string m_what;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace LocalQwen
