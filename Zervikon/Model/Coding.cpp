/*
 * Checks the shape of stored UUIDs, points and rectangles before building the Qt value, and writes
 * points and rectangles as number arrays. The readers call fail on the JSON value when the shape
 * is off and rely on that call not returning, since the assignment to the output follows it. The
 * rectangle reader applies the pair reader of the point codec twice, for origin and size.
 */
#include "Zervikon/Model/Coding.h"

namespace zv {

namespace {

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Exactly two numbers.
std::pair<double, double> readPair(json::Value& v)
{
    double a = 0, b = 0;
    int n = 0;
    v.forEachElement([&](json::Value& e) {
        if (n == 0)
            a = e.getDouble();
        else if (n == 1)
            b = e.getDouble();
        else
            e.fail("expected two numbers");
        ++n;
    });
    // Too few elements only show here: [5] leaves n at 1, while a third element already failed
    // inside the loop.
    if (n != 2)
        v.fail("expected two numbers");
    return {a, b};
}

} // namespace

void Codec<QUuid>::read(json::Value& v, QUuid& out)
{
    const QString s = v.getString();
    // QUuid::fromString also accepts braces and answers bad text with a null UUID instead of an
    // error, so the layout is checked first: 36 characters with dashes at 8, 13, 18 and 23.
    bool ok = s.size() == 36;
    for (qsizetype i = 0; ok && i < s.size(); ++i) {
        const bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
        ok = dash ? s[i] == u'-' : isHex(s[i]);
    }
    if (!ok)
        v.fail("invalid UUID \"" + s.toStdString() + "\"");
    out = QUuid::fromString(s);
}

void Codec<QPointF>::write(json::Writer& w, const QPointF& p)
{
    w.beginArray();
    w.number(p.x());
    w.number(p.y());
    w.endArray();
}

void Codec<QPointF>::read(json::Value& v, QPointF& out)
{
    const auto [x, y] = readPair(v);
    out = QPointF(x, y);
}

void Codec<QRectF>::write(json::Writer& w, const QRectF& r)
{
    w.beginArray();
    w.beginArray();
    w.number(r.x());
    w.number(r.y());
    w.endArray();
    w.beginArray();
    w.number(r.width());
    w.number(r.height());
    w.endArray();
    w.endArray();
}

void Codec<QRectF>::read(json::Value& v, QRectF& out)
{
    std::pair<double, double> origin, size;
    int n = 0;
    v.forEachElement([&](json::Value& e) {
        if (n == 0)
            origin = readPair(e);
        else if (n == 1)
            size = readPair(e);
        else
            e.fail("expected [[x, y], [width, height]]");
        ++n;
    });
    if (n != 2)
        v.fail("expected [[x, y], [width, height]]");
    out = QRectF(origin.first, origin.second, size.first, size.second);
}

} // namespace zv
