#pragma once
// Where a writer's bytes go, handed over in pieces: a buffer in memory, a file being written, or
// an encoder in front of either.
#include <QByteArray>

namespace zv {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const char* data, qsizetype n) = 0;
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
};

// Appends to a buffer.
class ByteArraySink final : public ByteSink {
public:
    explicit ByteArraySink(QByteArray& out) : out_(out) {}
    void write(const char* data, qsizetype n) override { out_.append(data, n); }

private:
    QByteArray& out_;
};

// Counts what it is handed and keeps nothing.
class CountingSink final : public ByteSink {
public:
    void write(const char*, qsizetype n) override { count_ += n; }
    qsizetype count() const { return count_; }

private:
    qsizetype count_ = 0;
};

} // namespace zv
