#pragma once
// Streaming compact JSON writer. Non-finite numbers cannot be written (EncodeError).
#include "Platform/Files/ByteSink.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <stdexcept>
#include <string_view>

namespace zv::json {

class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Writer {
public:
    explicit Writer(qsizetype reserve = 0);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Member name; ASCII names are written as they are.
    void key(std::string_view name);
    void key(const QString& name);
    void key(const char* name) { key(std::string_view(name)); }

    void null();
    void boolean(bool v);
    void int64(qint64 v);
    void uint64(quint64 v);
    void number(double v);
    void number(float v);
    void string(const QString& v);
    void string(std::string_view utf8);
    void string(const char* utf8) { string(std::string_view(utf8)); }
    void uuid(const QUuid& v);
    void base64(const QByteArray& bytes);

    // Space for `n` more bytes, for callers that know a big blob is coming.
    void reserveMore(qsizetype n);

    // Blobs of at least `size` bytes are not encoded into the text as they come but kept (shared,
    // not copied) and encoded in place by writeTo(), straight into its sink.
    void deferBlobsFrom(qsizetype size) { deferFrom_ = size; }
    // The document written so far, deferred blobs encoded in their places, without its last
    // `leaveOut` bytes (which follow the last blob).
    void writeTo(ByteSink& sink, qsizetype leaveOut = 0) const;
    // The length of what writeTo() writes.
    qsizetype encodedSize() const;

    // The text, with no blob deferred.
    const QByteArray& bytes() const { return out_; }
    // The document, deferred blobs encoded in place.
    QByteArray take();

private:
    void separator();
    template <class Number> void appendNumber(Number v);
    void writeEscaped(const char* s, qsizetype n);
    struct Deferred {
        qsizetype at; // where its text goes in out_
        QByteArray bytes;
    };
    QByteArray out_;
    QList<Deferred> deferred_;
    qsizetype deferFrom_ = -1;
    bool needComma_ = false;
    bool afterKey_ = false;
};

} // namespace zv::json
