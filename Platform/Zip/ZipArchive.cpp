/*
 * Reads, builds and edits ZIP archives held in memory, using libzip buffer sources. ZipReader
 * keeps one archive open and inflates members on request. ZipWriter only collects members;
 * newArchive() does the writing for it and for stagedMembers(), whose result replaceMembers()
 * copies into an existing archive. libzip reads the given buffers in place and does its writing in
 * zip_close(), so those buffers must live until then. Failures surface as ZipError after the
 * libzip handles have been released.
 */
#include "Platform/Zip/ZipArchive.h"

#include <zip.h>

#include <algorithm>

namespace zv::zip {

namespace {

constexpr qint64 chunkSize = 65536;

// Returns a copy because the text can belong to the error object; call it before zip_error_fini().
std::string libzipMessage(zip_error_t* error)
{
    const char* text = zip_error_strerror(error);
    return text ? std::string(text) : std::string("libzip error");
}

// The bytes a buffer source holds after libzip wrote into it.
QByteArray sourceBytes(zip_source_t* source)
{
    QByteArray out;
    if (zip_source_open(source) != 0)
        throw ZipError(ZipError::Kind::unreadable, "cannot read the written archive");
    // The size is found by seeking to the end and asking for the position; the second seek goes
    // back for reading.
    zip_source_seek(source, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(source);
    zip_source_seek(source, 0, SEEK_SET);
    if (size > 0) {
        out.resize(qsizetype(size));
        zip_int64_t done = 0;
        // One read may return fewer bytes than asked for, so reading goes on from the offset
        // reached.
        while (done < size) {
            const zip_int64_t n = zip_source_read(source, out.data() + done, zip_uint64_t(size - done));
            if (n <= 0)
                break;
            done += n;
        }
        out.resize(qsizetype(done));
    }
    zip_source_close(source);
    return out;
}

} // namespace

struct ZipReader::Impl {
    QByteArray bytes; // the archive; libzip reads it in place
    zip_t* archive = nullptr;
    // Runs before the members are destroyed, so the archive is closed while its bytes still exist.
    // zip_discard() closes without writing.
    ~Impl()
    {
        if (archive)
            zip_discard(archive);
    }
};

ZipReader::ZipReader(QByteArray archive) : d(std::make_unique<Impl>())
{
    // The bytes move to their final place before their address is taken, because the source keeps
    // the pointer and makes no copy.
    d->bytes = std::move(archive);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(d->bytes.constData(), zip_uint64_t(d->bytes.size()), 0, &error);
    if (!source) {
        const std::string message = libzipMessage(&error);
        zip_error_fini(&error);
        throw ZipError(ZipError::Kind::notArchive, message);
    }
    d->archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!d->archive) {
        // Opening takes over the source only on success; after a failure it is still ours to free.
        zip_source_free(source);
        const std::string message = libzipMessage(&error);
        zip_error_fini(&error);
        throw ZipError(ZipError::Kind::notArchive, message);
    }
    zip_error_fini(&error);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
ZipReader::~ZipReader() = default;

bool ZipReader::contains(const QString& member) const
{
    // With flags 0 the whole name must match, including its folder part and its case.
    return zip_name_locate(d->archive, member.toUtf8().constData(), 0) >= 0;
}

QByteArray ZipReader::read(const QString& member, qint64 limit) const
{
    const QByteArray name = member.toUtf8();
    const zip_int64_t index = zip_name_locate(d->archive, name.constData(), 0);
    if (index < 0)
        throw ZipError(ZipError::Kind::missing, "no member " + name.toStdString());
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(d->archive, zip_uint64_t(index), 0, &stat) != 0)
        throw ZipError(ZipError::Kind::unreadable, zip_strerror(d->archive));
    // Encrypted members are refused up front, as no password is ever supplied.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw ZipError(ZipError::Kind::unreadable, "encrypted member " + name.toStdString());
    // An early exit for members that admit to being too large, before anything is inflated.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(limit))
        throw ZipError(ZipError::Kind::tooLarge, "member " + name.toStdString() + " is too large");
    zip_file_t* file = zip_fopen_index(d->archive, zip_uint64_t(index), 0);
    if (!file)
        throw ZipError(ZipError::Kind::unreadable, zip_strerror(d->archive));
    // The stated size is a hint only: the limit is checked against what actually inflates.
    QByteArray out;
    // Reserves no more than the limit, whatever size the archive states.
    if (stat.valid & ZIP_STAT_SIZE)
        out.reserve(qsizetype(std::min<zip_uint64_t>(stat.size, zip_uint64_t(limit))));
    char buffer[chunkSize];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, chunkSize);
        if (n < 0) {
            // The text belongs to the open file, so it is copied before the file is closed.
            const std::string message = zip_file_strerror(file);
            zip_fclose(file);
            throw ZipError(ZipError::Kind::unreadable, message);
        }
        if (n == 0)
            break;
        // Compares with the room left instead of adding, which cannot overflow for a large limit.
        // With a limit of 100,000 a first chunk of 65,536 leaves 34,464: a second chunk of that
        // size is accepted, one byte more is too large.
        if (n > limit - out.size()) {
            zip_fclose(file);
            throw ZipError(ZipError::Kind::tooLarge, "member " + name.toStdString() + " is too large");
        }
        out.append(buffer, qsizetype(n));
    }
    // Closing reports a CRC mismatch found at the end of the data.
    if (zip_fclose(file) != 0)
        throw ZipError(ZipError::Kind::unreadable, "member " + name.toStdString() + " is damaged");
    return out;
}

void ZipWriter::add(const QString& member, QByteArray bytes, Method method)
{
    // Names are not compared here. A name added twice makes finish() throw, because zip_file_add()
    // refuses a name the archive already has.
    members_.append(Member{member, std::move(bytes), method});
}

namespace {

// One member of an archive written in memory: its compression method and level.
struct NewMember {
    QString name;
    QByteArray bytes;
    zip_int32_t method;
    zip_uint32_t level;
};

// The members in a new archive in memory; `fixedTime` gives every member one time, so that
// equal contents give equal bytes.
QByteArray newArchive(const QList<NewMember>& members, bool fixedTime)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source without memory of its own; libzip allocates what it writes.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = target ? zip_open_from_source(target, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        if (target)
            zip_source_free(target);
        const std::string message = libzipMessage(&error);
        zip_error_fini(&error);
        throw ZipError(ZipError::Kind::unreadable, message);
    }
    zip_error_fini(&error);
    // zip_close() and zip_discard() each drop the archive's reference to the target. This extra
    // one keeps the written bytes readable afterwards and must be freed on each way out.
    zip_source_keep(target);
    // Always throws, so the code after a call to it does not run. The message is already a
    // std::string by then, since zip_discard() would free the text it came from.
    auto fail = [&](const std::string& message) {
        zip_discard(archive);
        zip_source_free(target);
        throw ZipError(ZipError::Kind::unreadable, message);
    };
    for (const NewMember& m : members) {
        // The source points into the caller's list without copying it; the list stays unchanged
        // until zip_close() has read it.
        zip_source_t* data = zip_source_buffer(archive, m.bytes.constData(), zip_uint64_t(m.bytes.size()), 0);
        if (!data)
            fail(zip_strerror(archive));
        const zip_int64_t index = zip_file_add(archive, m.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Adding hands the data source to the archive, but only on success.
            zip_source_free(data);
            fail(zip_strerror(archive));
        }
        // Without a set time libzip would stamp the member with the current one.
        if (fixedTime)
            zip_file_set_dostime(archive, zip_uint64_t(index), 0, 0x21, 0);
        // Level 0 asks for the method's default, which finish() uses; stagedMembers() passes 1,
        // the fastest.
        zip_set_file_compression(archive, zip_uint64_t(index), m.method, m.level);
    }
    // Compression happens here, so errors in it show up now. A failed close leaves the archive
    // open, which is why fail() may still discard it; after a successful one only the target
    // remains to be freed.
    if (zip_close(archive) != 0)
        fail(zip_strerror(archive));
    QByteArray out;
    try {
        out = sourceBytes(target);
    } catch (...) {
        zip_source_free(target);
        throw;
    }
    zip_source_free(target);
    return out;
}

// The members deflated at the fastest level into an archive of their own. libzip keeps its
// default (the best, and slowest, level) for a member that replaces a deflated one, whatever
// level is asked for, so the data is compressed here and copied over raw.
QByteArray stagedMembers(const QList<std::pair<QString, QByteArray>>& members)
{
    // Keeps the order of the list, because replaceMembers() finds the staged data by the same
    // index.
    QList<NewMember> staged;
    for (const auto& [name, bytes] : members)
        staged.append({name, bytes, ZIP_CM_DEFLATE, 1});
    return newArchive(staged, false);
}

} // namespace

// Leaves the collected members as they are, so more can be added and the archive finished again.
QByteArray ZipWriter::finish() const
{
    QList<NewMember> members;
    for (const Member& m : members_)
        members.append({m.name, m.bytes, m.method == Method::store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0});
    return newArchive(members, true);
}

QByteArray replaceMembers(const QByteArray& archive, const QList<std::pair<QString, QByteArray>>& members)
{
    // Must outlive stagedZip, which reads from this buffer in place.
    const QByteArray staged = stagedMembers(members);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* stagedSource = zip_source_buffer_create(staged.constData(), zip_uint64_t(staged.size()), 0, &error);
    zip_t* stagedZip = stagedSource ? zip_open_from_source(stagedSource, ZIP_RDONLY, &error) : nullptr;
    if (!stagedZip) {
        if (stagedSource)
            zip_source_free(stagedSource);
        const std::string message = libzipMessage(&error);
        zip_error_fini(&error);
        throw ZipError(ZipError::Kind::unreadable, message);
    }
    // libzip reads the input in place and writes the result into a fresh buffer of the source.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    if (!source) {
        const std::string message = libzipMessage(&error);
        zip_error_fini(&error);
        // From here on the staged archive is open as well, so each error path has to close it too.
        zip_discard(stagedZip);
        throw ZipError(ZipError::Kind::unreadable, message);
    }
    // Opened for writing, unlike the staged archive. The consistency check applies to the caller's
    // bytes, and a failure is reported as notArchive.
    zip_t* zip = zip_open_from_source(source, ZIP_CHECKCONS, &error);
    if (!zip) {
        zip_source_free(source);
        const std::string message = libzipMessage(&error);
        zip_error_fini(&error);
        zip_discard(stagedZip);
        throw ZipError(ZipError::Kind::notArchive, message);
    }
    zip_error_fini(&error);
    // Keeps the source alive past zip_close(), so that the new archive can be read from it.
    zip_source_keep(source);
    auto fail = [&](const std::string& message) {
        zip_discard(zip);
        zip_source_free(source);
        zip_discard(stagedZip);
        throw ZipError(ZipError::Kind::unreadable, message);
    };
    for (qsizetype i = 0; i < members.size(); ++i) {
        // The staged member's deflated data, copied as it is.
        zip_source_t* data = zip_source_zip(zip, stagedZip, zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
        if (!data)
            fail(zip_strerror(zip));
        const QByteArray utf8 = members.at(i).first.toUtf8();
        const zip_int64_t existing = zip_name_locate(zip, utf8.constData(), 0);
        // The two calls report success differently: replacing returns 0, adding returns the new
        // index. A replaced member keeps its place in the archive, while a new one goes to the
        // end.
        if (existing >= 0 ? zip_file_replace(zip, zip_uint64_t(existing), data, 0) != 0
                          : zip_file_add(zip, utf8.constData(), data, ZIP_FL_ENC_UTF_8) < 0) {
            // Neither call takes over the data source when it fails.
            zip_source_free(data);
            fail(zip_strerror(zip));
        }
    }
    if (zip_close(zip) != 0)
        fail(zip_strerror(zip));
    // Only now may the staged archive be closed, since zip_close() was still copying members from
    // it.
    zip_discard(stagedZip);
    QByteArray out;
    try {
        out = sourceBytes(source);
    } catch (...) {
        zip_source_free(source);
        throw;
    }
    zip_source_free(source);
    return out;
}

} // namespace zv::zip
