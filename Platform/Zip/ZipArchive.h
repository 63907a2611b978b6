#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>
#include <utility>

namespace zv::zip {

// Why a package or one of its members could not be read.
class ZipError : public std::runtime_error {
public:
    enum class Kind {
        notArchive,  // not a ZIP archive, or a damaged or truncated one
        missing,     // no member of that name
        unreadable,  // encrypted, an unsupported method, or inflating failed (CRC, truncation)
        tooLarge,    // the member inflates past the caller's limit
    };
    ZipError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// A ZIP archive read from memory. Members are inflated on request with a byte limit that is
// checked while inflating, so a member that lies about its size is abandoned at the limit.
class ZipReader {
public:
    // Throws ZipError(notArchive).
    explicit ZipReader(QByteArray archive);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool contains(const QString& member) const;
    // The inflated bytes of a member, at most `limit` bytes (exactly `limit` is accepted).
    // Throws ZipError(missing, unreadable, tooLarge).
    QByteArray read(const QString& member, qint64 limit) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Builds a ZIP archive in memory; members are kept in the order they are added.
class ZipWriter {
public:
    enum class Method { deflate, store };
    void add(const QString& member, QByteArray bytes, Method method = Method::deflate);
    // The archive's bytes; throws ZipError(unreadable) when libzip fails.
    QByteArray finish() const;

private:
    struct Member {
        QString name;
        QByteArray bytes;
        Method method;
    };
    QList<Member> members_;
};

// A copy of an archive in which the named members hold new bytes (deflated); members missing from
// the archive are added. Every other member is copied as stored, without inflating it again.
// Throws ZipError(notArchive) for an unreadable archive, ZipError(unreadable) when libzip fails.
QByteArray replaceMembers(const QByteArray& archive, const QList<std::pair<QString, QByteArray>>& members);

} // namespace zv::zip
