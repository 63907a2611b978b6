#pragma once
// A memory-mapped safetensors file: the header's tensor table over the mapping, read in place.
#include "LocalQwenVLM/ModelFile.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace LocalQwen {

enum class DType { BF16, F16, F32, U32, I32, U8, Other };

const char* dtypeName(DType type);

struct TensorView {
    DType dtype = DType::Other;
    std::vector<std::int64_t> shape;
    const unsigned char* data = nullptr; // not aligned
    std::size_t bytes = 0;
};

class SafeTensorsFile {
public:
    // Throws LoadError, also for a file that holds more than its header describes.
    explicit SafeTensorsFile(const std::string& path);
    ~SafeTensorsFile();
    SafeTensorsFile(const SafeTensorsFile&) = delete;
    SafeTensorsFile& operator=(const SafeTensorsFile&) = delete;

    const std::map<std::string, TensorView>& tensors() const { return m_tensors; }
    const TensorView* find(const std::string& name) const;
    std::size_t headerLength() const { return m_headerLength; }

private:
    void readHeader();

    void* m_map = nullptr;
    std::size_t m_size = 0;
    std::size_t m_headerLength = 0;
    std::map<std::string, TensorView> m_tensors;
};

} // namespace LocalQwen
