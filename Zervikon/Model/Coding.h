/*
 * Turns C++ values into JSON and back by choosing a Codec<T> at compile time. encodeJson and
 * decodeJson start at the root value; containers and records then call the codec of each element
 * or member, so the nesting of the JSON follows the nesting of the types. Records are driven by a
 * tuple of FieldSpec entries, one table serving both writing and reading. Enumerations take part
 * once EnumTraits lists their values. Readers fill an output argument and report bad input by
 * throwing, so that output can be partly filled when a read fails.
 */
#pragma once
// Stored-record coding: one Codec<T> per value type, field tables for records.
//
// Rules of the project file: required fields must be present and not null; optional fields are
// written only when set and read as absent when missing or null; a value of the wrong shape fails
// the read; unknown keys are skipped; enumerations use their raw values; maps keyed by strings or
// integers are objects, maps keyed by anything else are flat [key, value, ...] arrays; sets and
// maps are written in a stable order so equal values encode to equal bytes.
#include "Platform/Json/JsonReader.h"
#include "Platform/Json/JsonWriter.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace zv {

using json::DecodeError;
using json::EncodeError;

// Raw values of a stored enumeration: specialise with `static constexpr std::array values`.
template <class E> struct EnumTraits;

template <class E, class = void> struct IsStoredEnum : std::false_type {};
// Chosen when EnumTraits<E>::values exists. The primary EnumTraits is only declared, so for other
// types the substitution fails and the false case above applies. The specialisation must be
// visible before the first use of IsStoredEnum<E>, because the answer is fixed at that
// instantiation.
template <class E>
struct IsStoredEnum<E, std::void_t<decltype(EnumTraits<E>::values)>> : std::true_type {};

template <class E> std::string_view rawValue(E e)
{
    for (const auto& [value, raw] : EnumTraits<E>::values)
        if (value == e)
            return raw;
    // A value that is not in the table gives an empty view, so a new enumerator needs its own
    // entry in values.
    return {};
}

template <class E> QString rawValueString(E e)
{
    const auto raw = rawValue(e);
    // The bytes are taken as Latin-1, so raw values should stay plain ASCII; enumFromRaw compares
    // them as UTF-8, and the two agree only for ASCII.
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

template <class E> std::optional<E> enumFromRaw(std::string_view raw)
{
    // The match is exact and case-sensitive, and the first entry wins if two share a text.
    for (const auto& [value, text] : EnumTraits<E>::values)
        if (text == raw)
            return value;
    return std::nullopt;
}

template <class E> std::optional<E> enumFromRaw(const QString& raw)
{
    // The named byte array keeps the text alive while the string view points into it.
    const QByteArray utf8 = raw.toUtf8();
    return enumFromRaw<E>(std::string_view(utf8.constData(), size_t(utf8.size())));
}

// Seconds since 2001-01-01 00:00:00 UTC, with fraction.
struct Timestamp {
    double secondsSinceReferenceDate = 0;
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// Declared without a body, so using a type that has no codec stops the build. The second parameter
// exists for the enable_if of the enumeration codec below.
template <class T, class = void> struct Codec;

// ---- Scalars -------------------------------------------------------------------------------

template <> struct Codec<bool> {
    static void write(json::Writer& w, bool v) { w.boolean(v); }
    static void read(json::Value& v, bool& out) { out = v.getBool(); }
};
template <> struct Codec<qint64> {
    static void write(json::Writer& w, qint64 v) { w.int64(v); }
    static void read(json::Value& v, qint64& out) { out = v.getInt64(); }
};
template <> struct Codec<quint64> {
    static void write(json::Writer& w, quint64 v) { w.uint64(v); }
    static void read(json::Value& v, quint64& out) { out = v.getUInt64(); }
};
template <> struct Codec<double> {
    static void write(json::Writer& w, double v) { w.number(v); }
    static void read(json::Value& v, double& out) { out = v.getDouble(); }
};
template <> struct Codec<float> {
    static void write(json::Writer& w, float v) { w.number(v); }
    static void read(json::Value& v, float& out)
    {
        const double d = v.getDouble();
        // Converting a double beyond the float range is undefined, so 1e39 is refused here, before
        // the cast. Values within the range may still lose precision.
        if (std::abs(d) > double(std::numeric_limits<float>::max()))
            v.fail("number out of range");
        out = float(d);
    }
};
template <> struct Codec<QString> {
    static void write(json::Writer& w, const QString& v) { w.string(v); }
    static void read(json::Value& v, QString& out) { out = v.getString(); }
};
template <> struct Codec<QByteArray> {
    static void write(json::Writer& w, const QByteArray& v) { w.base64(v); }
    static void read(json::Value& v, QByteArray& out) { out = v.getBase64(); }
};
template <> struct Codec<QUuid> {
    static void write(json::Writer& w, const QUuid& v) { w.uuid(v); }
    static void read(json::Value& v, QUuid& out);
};
template <> struct Codec<Timestamp> {
    static void write(json::Writer& w, const Timestamp& v) { w.number(v.secondsSinceReferenceDate); }
    static void read(json::Value& v, Timestamp& out) { out.secondsSinceReferenceDate = v.getDouble(); }
};
// A point is [x, y]; a rectangle is [[x, y], [width, height]].
template <> struct Codec<QPointF> {
    static void write(json::Writer& w, const QPointF& v);
    static void read(json::Value& v, QPointF& out);
};
template <> struct Codec<QRectF> {
    static void write(json::Writer& w, const QRectF& v);
    static void read(json::Value& v, QRectF& out);
};

// Covers every enumeration for which IsStoredEnum holds, so such a type needs only its EnumTraits
// table and no codec of its own.
template <class E> struct Codec<E, std::enable_if_t<IsStoredEnum<E>::value>> {
    static void write(json::Writer& w, E v) { w.string(rawValue(v)); }
    static void read(json::Value& v, E& out)
    {
        const QString raw = v.getString();
        auto e = enumFromRaw<E>(raw);
        // An unknown raw value fails the whole read instead of falling back to a default. The
        // dereference below depends on fail not returning.
        if (!e)
            v.fail("unknown value \"" + raw.toStdString() + "\"");
        out = *e;
    }
};

// ---- Containers ----------------------------------------------------------------------------

template <class T> void writeValue(json::Writer& w, const T& v) { Codec<T>::write(w, v); }
template <class T> T readValue(json::Value& v)
{
    // T must be default constructible, since codecs fill an existing object rather than return a
    // new one.
    T out{};
    Codec<T>::read(v, out);
    return out;
}

template <class T> struct Codec<QList<T>> {
    static void write(json::Writer& w, const QList<T>& list)
    {
        w.beginArray();
        for (const auto& e : list)
            Codec<T>::write(w, e);
        w.endArray();
    }
    static void read(json::Value& v, QList<T>& out)
    {
        // Old contents go first, because the loop only appends and would otherwise add to whatever
        // the caller passed in.
        out.clear();
        v.forEachElement([&](json::Value& e) { out.append(readValue<T>(e)); });
    }
};

template <class T> struct Codec<QSet<T>> {
    static void write(json::Writer& w, const QSet<T>& set)
    {
        // QSet iterates in hash order, which can differ between runs, so the elements are sorted
        // to make equal sets give equal bytes. T therefore needs operator<.
        QList<T> sorted(set.begin(), set.end());
        std::sort(sorted.begin(), sorted.end());
        Codec<QList<T>>::write(w, sorted);
    }
    static void read(json::Value& v, QSet<T>& out)
    {
        out.clear();
        // Repeated elements in the input collapse into one and are not an error.
        v.forEachElement([&](json::Value& e) { out.insert(readValue<T>(e)); });
    }
};

// The test is for these exact types. A map with a key such as quint64 falls through to the flat
// array form, and adding a type here changes how its maps are stored.
template <class K> constexpr bool isIntegerKey = std::is_same_v<K, qint64> || std::is_same_v<K, int>;

// The key type selects the layout, and write and read must make the same choice. QMap iterates in
// ascending key order, so no sorting is needed: integer keys 10 and 2 are written as "2" and then
// "10".
template <class K, class V> struct Codec<QMap<K, V>> {
    static void write(json::Writer& w, const QMap<K, V>& map)
    {
        if constexpr (std::is_same_v<K, QString>) {
            w.beginObject();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                w.key(it.key());
                Codec<V>::write(w, it.value());
            }
            w.endObject();
        } else if constexpr (isIntegerKey<K>) {
            w.beginObject();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars
                // cannot run out of room. It adds no terminator, which is why the length comes
                // from p.
                char buf[24];
                auto [p, ec] = std::to_chars(buf, buf + sizeof buf, it.key());
                w.key(std::string_view(buf, size_t(p - buf)));
                Codec<V>::write(w, it.value());
            }
            w.endObject();
        } else {
            w.beginArray();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                Codec<K>::write(w, it.key());
                Codec<V>::write(w, it.value());
            }
            w.endArray();
        }
    }
    static void read(json::Value& v, QMap<K, V>& out)
    {
        out.clear();
        if constexpr (std::is_same_v<K, QString>) {
            v.forEachField([&](std::string_view key, json::Value& e) {
                out.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), readValue<V>(e));
            });
        } else if constexpr (isIntegerKey<K>) {
            v.forEachField([&](std::string_view key, json::Value& e) {
                K k{};
                auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), k);
                // The whole key must be used up: "12" is accepted, "12a" stops with p before the
                // end, "+5" is not taken by from_chars, and 3000000000 is out of range for an int
                // key.
                if (key.empty() || ec != std::errc() || p != key.data() + key.size())
                    e.fail("the key is not a decimal integer");
                out.insert(k, readValue<V>(e));
            });
        } else {
            // Flat [key, value, key, value, ...]; a repeated key keeps its last value.
            std::optional<K> pendingKey;
            // Elements alternate between the two roles, with pendingKey telling which one is next.
            // For [a, 1, b] the first two elements store a with 1, and b is still pending at the
            // end, which the check after the loop rejects.
            v.forEachElement([&](json::Value& e) {
                if (!pendingKey) {
                    pendingKey = readValue<K>(e);
                } else {
                    out.insert(*pendingKey, readValue<V>(e));
                    pendingKey.reset();
                }
            });
            if (pendingKey)
                v.fail("a key without a value (odd number of elements)");
        }
    }
};

// ---- Records -------------------------------------------------------------------------------

template <class R, class M> struct FieldSpec {
    // A view that owns nothing; the text must outlive the table, as string literals do.
    std::string_view key;
    M R::*member;
    // Consulted only when reading. Writing looks at whether the member is a std::optional.
    bool required;
};

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// A required field: always written, must be present and not null.
template <class R, class M> constexpr FieldSpec<R, M> req(std::string_view key, M R::*member)
{
    return {key, member, true};
}
// An optional field (std::optional member): written only when set; null reads as absent.
template <class R, class M> constexpr FieldSpec<R, std::optional<M>> opt(std::string_view key, std::optional<M> R::*member)
{
    // M is deduced as the type inside the optional, so passing a member that is not a
    // std::optional does not compile.
    return {key, member, false};
}

// Writes only the members, so the caller must have opened the object, as writeRecord does. The
// fold over the tuple runs left to right, which makes the order of the table the order of the keys
// in the output; reordering a table changes the stored bytes.
template <class R, class... F> void writeFields(json::Writer& w, const R& value, const std::tuple<F...>& fields)
{
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& spec) {
                const auto& m = value.*(spec.member);
                using M = std::decay_t<decltype(m)>;
                if constexpr (IsOptional<M>::value) {
                    // An empty optional leaves out the key as well, so no null is written.
                    if (m) {
                        w.key(spec.key);
                        writeValue(w, *m);
                    }
                } else {
                    w.key(spec.key);
                    writeValue(w, m);
                }
            };
            (one(f), ...);
        },
        fields);
}

template <class R, class... F> void writeRecord(json::Writer& w, const R& value, const std::tuple<F...>& fields)
{
    w.beginObject();
    writeFields(w, value, fields);
    w.endObject();
}

// Reads the members of an object into `value`; keys not in `fields` go to `other` (which skips
// them by default). Fails when a required field is absent.
template <class R, class Other, class... F>
void readRecordWith(json::Value& v, R& value, const std::tuple<F...>& fields, Other&& other)
{
    // The seen bitset has one bit for each table entry, so a larger table must widen both numbers
    // together.
    static_assert(sizeof...(F) <= 64);
    std::bitset<64> seen;
    // Keys may arrive in any order. Each is compared with the table entries in turn, and when a
    // key occurs twice the later value overwrites the earlier one.
    v.forEachField([&](std::string_view key, json::Value& fv) {
        bool matched = false;
        size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                auto one = [&](const auto& spec) {
                    if (!matched && spec.key == key) {
                        matched = true;
                        auto& m = value.*(spec.member);
                        using M = std::decay_t<decltype(m)>;
                        if (fv.isNull()) {
                            if (spec.required)
                                fv.fail("a required value is null");
                            if constexpr (IsOptional<M>::value)
                                m.reset();
                        } else {
                            if constexpr (IsOptional<M>::value)
                                m = readValue<typename M::value_type>(fv);
                            else
                                Codec<M>::read(fv, m);
                            // Only a value that is not null marks its entry. The index stops
                            // growing at the match: for the second of three entries it goes from 0
                            // to 1 and stays there, so bit 1 is set.
                            seen.set(index);
                        }
                    }
                    if (!matched)
                        ++index;
                };
                (one(f), ...);
            },
            fields);
        if (!matched)
            other(key, fv);
    });
    // This second pass counts every entry from 0, giving the same positions as the bits set above.
    // It can run only after the whole object has been read, since a missing key is not known
    // earlier.
    size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            auto check = [&](const auto& spec) {
                if (spec.required && !seen.test(index))
                    v.fail("the required key \"" + std::string(spec.key) + "\" is missing");
                ++index;
            };
            (check(f), ...);
        },
        fields);
}

// Members without a value in the input keep what they held before, so the record codec macro
// assigns a fresh Type first to clear leftovers.
template <class R, class... F> void readRecord(json::Value& v, R& value, const std::tuple<F...>& fields)
{
    readRecordWith(v, value, fields, [](std::string_view, json::Value& fv) { fv.skip(); });
}

// Declares the codec of a record; define it with writeRecord/readRecord in a .cpp.
#define ZV_DECLARE_CODEC(Type)                                                                     \
    template <> struct Codec<Type> {                                                               \
        static void write(json::Writer& w, const Type& v);                                         \
        static void read(json::Value& v, Type& out);                                               \
    }

// Defines a record codec from a field table (a function `fields()` returning a tuple).
#define ZV_DEFINE_RECORD_CODEC(Type, FieldTable)                                                   \
    void Codec<Type>::write(json::Writer& w, const Type& v) { writeRecord(w, v, FieldTable); }      \
    void Codec<Type>::read(json::Value& v, Type& out)                                              \
    {                                                                                              \
        out = Type{};                                                                              \
        readRecord(v, out, FieldTable);                                                            \
    }

// Encodes one value as a compact JSON document.
template <class T> QByteArray encodeJson(const T& value, qsizetype reserve = 0)
{
    json::Writer w(reserve);
    writeValue(w, value);
    return w.take();
}

// Decodes one JSON document (root object) into a value; throws DecodeError.
template <class T> T decodeJson(QByteArray bytes)
{
    T out{};
    json::Document doc(std::move(bytes));
    // The value is read inside the callback into a local, so when decoding throws the caller never
    // receives a partly filled result.
    doc.read([&](json::Value& root) { Codec<T>::read(root, out); });
    return out;
}

} // namespace zv
