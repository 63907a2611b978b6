#pragma once
// Identity of implicitly shared record fields, for memoisation without a revision counter: a
// cache keeps shallow copies of the fields it read. Any write to such a field detaches it from
// the copy, so "still shares its data with the copy" means "unchanged", and a kept copy can never
// be freed and its address reused while the entry lives.
#include <QList>
#include <QMap>
#include <QSet>
#include <optional>

namespace zv {

template <class T> bool sameData(const QList<T>& a, const QList<T>& b) { return a.isSharedWith(b); }
template <class K, class V> bool sameData(const QMap<K, V>& a, const QMap<K, V>& b) { return a.isSharedWith(b); }
// QSet has no identity test; its equality starts with one.
template <class T> bool sameData(const QSet<T>& a, const QSet<T>& b) { return a == b; }
template <class T> bool sameData(const std::optional<T>& a, const std::optional<T>& b)
{
    return a.has_value() == b.has_value() && (!a || sameData(*a, *b));
}

} // namespace zv
