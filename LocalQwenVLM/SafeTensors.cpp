/*
 * Maps a safetensors file read-only and turns its JSON header into a table of tensor views keyed
 * by name. The constructor makes the mapping, and readHeader() checks each entry against the data
 * area before adding it. The views hold addresses inside the mapping, so they are valid only while
 * the SafeTensorsFile exists.
 */
#include "LocalQwenVLM/SafeTensors.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace LocalQwen {

namespace {

constexpr std::uint64_t kMaxHeader = 100u * 1024u * 1024u;

// Gives the element width along with the type. A name outside the table yields Other and width 0,
// which readHeader() refuses.
DType parseDType(const QString& name, std::size_t& width)
{
    struct Entry { const char* name; DType type; std::size_t width; };
    static const Entry entries[] = {
        {"BF16", DType::BF16, 2}, {"F16", DType::F16, 2}, {"F32", DType::F32, 4},
        {"U32", DType::U32, 4}, {"I32", DType::I32, 4}, {"U8", DType::U8, 1},
    };
    for (const Entry& e : entries) {
        if (name == QLatin1String(e.name)) {
            width = e.width;
            return e.type;
        }
    }
    width = 0;
    return DType::Other;
}

} // namespace

const char* dtypeName(DType type)
{
    switch (type) {
    case DType::BF16: return "BF16";
    case DType::F16: return "F16";
    case DType::F32: return "F32";
    case DType::U32: return "U32";
    case DType::I32: return "I32";
    case DType::U8: return "U8";
    case DType::Other: break;
    }
    return "?";
}

SafeTensorsFile::SafeTensorsFile(const std::string& path)
{
    // The mapping reads nothing up front; the header bounds the size once it is parsed.
    const ModelFile file(path, "model.safetensors", std::numeric_limits<std::uint64_t>::max());
    // The format starts with an 8-byte header length. This also keeps m_size - 8 in readHeader()
    // from wrapping.
    if (file.size() < 8)
        throw LoadError("model.safetensors is too short");
    if (file.size() > std::numeric_limits<std::size_t>::max())
        throw LoadError("model.safetensors is too large");
    m_size = std::size_t(file.size());
    // The mapping stays valid after `file` closes its descriptor at the end of the constructor.
    m_map = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, file.descriptor(), 0);
    if (m_map == MAP_FAILED) {
        m_map = nullptr;
        throw LoadError("cannot map model.safetensors");
    }
    try {
        // The destructor does not run for an object whose constructor throws, so the mapping has
        // to be released here.
        readHeader();
    } catch (...) {
        ::munmap(m_map, m_size);
        m_map = nullptr;
        throw;
    }
}

void SafeTensorsFile::readHeader()
{
    const auto* bytes = static_cast<const unsigned char*>(m_map);
    std::uint64_t headerLength = 0;
    // The length is little-endian, so it is built from the last byte down: 2c 01 followed by six
    // zero bytes gives 300.
    for (int i = 7; i >= 0; --i)
        headerLength = (headerLength << 8) | bytes[i];
    // Comparing with m_size - 8 avoids adding to a length that has not been checked yet.
    if (headerLength == 0 || headerLength > kMaxHeader || headerLength > m_size - 8)
        throw LoadError("bad safetensors header length");
    m_headerLength = std::size_t(headerLength);
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes + 8), qsizetype(headerLength)), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw LoadError("safetensors header is not a JSON object");
    const std::size_t dataStart = 8 + m_headerLength;
    const std::size_t dataSize = m_size - dataStart;
    const QJsonObject header = doc.object();
    std::uint64_t extent = 0;
    for (auto it = header.begin(); it != header.end(); ++it) {
        if (it.key() == QLatin1String("__metadata__"))
            continue;
        const std::string name = it.key().toStdString();
        if (!it.value().isObject())
            throw LoadError("tensor " + name + ": entry is not an object");
        const QJsonObject entry = it.value().toObject();
        TensorView view;
        std::size_t width = 0;
        view.dtype = parseDType(entry.value(QLatin1String("dtype")).toString(), width);
        if (view.dtype == DType::Other)
            throw LoadError("tensor " + name + ": unknown dtype");
        // Starting at 1 makes an empty shape a single element. A dimension of 0 makes the count 0,
        // and the tensor must then have an empty byte range.
        std::uint64_t count = 1;
        const QJsonArray shape = entry.value(QLatin1String("shape")).toArray();
        for (const QJsonValue& dim : shape) {
            const double d = dim.toDouble(-1);
            // A dimension that is not a number reads as -1 and is refused. The range is tested
            // before the cast, so the conversion to an integer is defined, and the last test
            // refuses fractions.
            if (d < 0 || d > 1e12 || d != double(std::int64_t(d)))
                throw LoadError("tensor " + name + ": bad shape");
            view.shape.push_back(std::int64_t(d));
            count *= std::uint64_t(d);
            if (count > (std::uint64_t(1) << 40))
                throw LoadError("tensor " + name + ": too large");
        }
        const QJsonArray offsets = entry.value(QLatin1String("data_offsets")).toArray();
        if (offsets.size() != 2)
            throw LoadError("tensor " + name + ": bad data_offsets");
        const double b = offsets.at(0).toDouble(-1), e = offsets.at(1).toDouble(-1);
        // Offsets count from the end of the header, not from the start of the file. Both must be
        // whole numbers, in order and within the data area.
        if (b < 0 || e < b || e > double(dataSize) || b != double(std::uint64_t(b)) || e != double(std::uint64_t(e)))
            throw LoadError("tensor " + name + ": data outside the file");
        const std::uint64_t begin = std::uint64_t(b), end = std::uint64_t(e);
        // A BF16 tensor of shape [2, 3] must span exactly 6 * 2 = 12 bytes.
        if (end - begin != count * width)
            throw LoadError("tensor " + name + ": size does not match its shape");
        // Entries may come in any order, so the furthest end is tracked for the check after the
        // loop.
        extent = std::max(extent, end);
        view.data = bytes + dataStart + begin;
        view.bytes = std::size_t(end - begin);
        m_tensors.emplace(name, std::move(view));
    }
    // The data ends with its last tensor: anything beyond is not part of the format.
    if (extent != dataSize)
        throw LoadError("model.safetensors holds bytes its header does not describe");
}

SafeTensorsFile::~SafeTensorsFile()
{
    if (m_map)
        ::munmap(m_map, m_size);
}

// Returns null for an unknown name. The pointer stays good for the life of the object, since the
// table does not change after construction.
const TensorView* SafeTensorsFile::find(const std::string& name) const
{
    const auto it = m_tensors.find(name);
    return it == m_tensors.end() ? nullptr : &it->second;
}

} // namespace LocalQwen
