#pragma once
// The canonical JSON form of cloud requests, from which their approval digest is taken: compact,
// object keys in ascending order, every "/" escaped as "\/" (in Base64 text too), all other
// characters beyond the JSON escapes written as UTF-8, UUIDs in upper case, bytes as padded
// standard Base64. Keys must be given in ascending order; a key out of order, a value without a
// key inside an object or an unbalanced end fails with json::EncodeError, so a caller's mistake
// cannot yield a second form of the same value.
#include "Platform/Json/JsonWriter.h" // EncodeError

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

namespace zv {

class CanonicalJsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(QStringView name);
    void key(const char* name) { key(QString::fromLatin1(name)); }

    void null();
    void boolean(bool value);
    void integer(qint64 value);
    void string(QStringView value);
    void uuid(const QUuid& value);
    void base64(const QByteArray& bytes);

    // The written text; fails when an object or array is still open.
    QByteArray take();

private:
    struct Level {
        bool isObject = false;
        bool hasMember = false;
        bool awaitingValue = false;
        QString lastKey;
    };
    void beforeValue();
    void appendEscaped(QStringView text);

    QByteArray out_;
    QList<Level> levels_;
    bool rootWritten_ = false;
};

} // namespace zv
