#pragma once
// Exact value comparison for records with geometry. Qt's own operator== on QPointF and QRectF is
// fuzzy, which would let a moved mark compare equal to its old self and break the agreement of
// equality with hashing. Rectangles compare standardized (a negative size is the same rectangle
// as its mirror with a positive size).
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <optional>

namespace zv {

inline bool exactlyEqual(double a, double b) { return a == b; }
inline bool exactlyEqual(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }
inline bool exactlyEqual(const QRectF& a, const QRectF& b)
{
    const QRectF p = a.normalized(), q = b.normalized();
    return p.x() == q.x() && p.y() == q.y() && p.width() == q.width() && p.height() == q.height();
}
template <class T> bool exactlyEqual(const T& a, const T& b) { return a == b; }
template <class T> bool exactlyEqual(const std::optional<T>& a, const std::optional<T>& b)
{
    return a.has_value() == b.has_value() && (!a || exactlyEqual(*a, *b));
}
template <class T> bool exactlyEqual(const QList<T>& a, const QList<T>& b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!exactlyEqual(a[i], b[i]))
            return false;
    return true;
}
template <class K, class V> bool exactlyEqual(const QMap<K, V>& a, const QMap<K, V>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j)
        if (!(i.key() == j.key()) || !exactlyEqual(i.value(), j.value()))
            return false;
    return true;
}

// Hash of a coordinate that agrees with ==: negative zero hashes as zero.
inline size_t qHashCoordinate(double v, size_t seed) noexcept { return ::qHash(v == 0 ? 0.0 : v, seed); }

} // namespace zv
