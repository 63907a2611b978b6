#pragma once
// Builds the bytes of a saved project: its JSON with the preview trailer appended.
#include <QByteArray>
#include <memory>
#include <mutex>

namespace zv {
struct Project;

class ProjectDocumentPreview {
public:
    // Encodes the project (throws EncodeError) and appends the preview members there are to write.
    QByteArray encode(const Project& project);

private:
    std::mutex cacheLock_;
};

} // namespace zv
