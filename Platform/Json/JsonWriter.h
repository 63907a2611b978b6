#pragma once
// Streaming compact JSON writer. Non-finite numbers cannot be written (EncodeError).
#include <QByteArray>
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

    const QByteArray& bytes() const { return out_; }
    QByteArray take();

private:
    void separator();
    template <class Number> void appendNumber(Number v);
    void writeEscaped(const char* s, qsizetype n);
    QByteArray out_;
    bool needComma_ = false;
    bool afterKey_ = false;
};

} // namespace zv::json
