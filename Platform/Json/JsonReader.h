#pragma once
// Forward-only JSON reader over a mutable, owned byte buffer (simdjson on-demand underneath).
// Integers are exact (signed and unsigned 64-bit); Base64 strings decode in place into the
// document buffer and come back as QByteArrays that share it, so big blobs are never copied.
#include "Platform/Json/FunctionRef.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zv::json {

// Deepest nesting of arrays and objects a document may have (the root object is level 1); a deeper
// value, read or skipped, fails with a DecodeError. Bounds the reader's recursion on outside input.
inline constexpr size_t maximumNestingDepth = 512;

// A read failure: malformed JSON or a value of the wrong shape. `what()` names the path.
class DecodeError : public std::runtime_error {
public:
    DecodeError(const std::string& path, const std::string& reason);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

enum class Type { Array, Object, Number, String, Boolean, Null };

class Document;

class Value {
public:
    Type type();
    bool isNull();

    bool getBool();
    // Exact 64-bit integers; a number with a fraction, or out of range, fails.
    qint64 getInt64();
    quint64 getUInt64();
    double getDouble();
    QString getString();
    // Standard Base64 with padding; "\/" escapes are accepted. Shares the document buffer.
    QByteArray getBase64();

    // Walks an object; the callback may read the value or leave it (it is then validated and skipped).
    void forEachField(FunctionRef<void(std::string_view key, Value& value)> f);
    void forEachElement(FunctionRef<void(Value& value)> f);
    // Validates and skips the value.
    void skip();

    // Fails with the current path.
    [[noreturn]] void fail(const std::string& reason);

    // Opaque storage for the underlying parser handle.
    alignas(8) unsigned char storage_[32];
    Document* doc_ = nullptr;
};

class Document {
public:
    // Takes the buffer over (it is modified in place); adds padding when it has too little capacity.
    explicit Document(QByteArray bytes);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads the root value with `f`, then checks that nothing but whitespace follows it.
    void read(FunctionRef<void(Value& root)> f);
    // Tells the share of the buffer read so far after each Base64 value (where the time of big
    // documents goes), on the reading thread.
    void setProgress(std::function<void(double fraction)> progress);

    // Path bookkeeping for error messages.
    void pushKey(std::string_view key);
    void pushIndex(size_t index);
    void pop();
    std::string currentPath() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
    friend class Value;
};

} // namespace zv::json
