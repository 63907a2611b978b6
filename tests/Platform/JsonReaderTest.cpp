#include "Platform/Json/Base64.h"
#include "Platform/Json/JsonReader.h"
#include "Platform/Json/JsonWriter.h"
#include "tests/support/DamagedInputs.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace zv;

TEST(Base64, RoundTripsAllLengths)
{
    for (int n = 0; n < 10; ++n) {
        QByteArray src;
        for (int i = 0; i < n; ++i)
            src.append(char(i * 37 + 11));
        QByteArray text(base64::encodedLength(n), Qt::Uninitialized);
        base64::encode(reinterpret_cast<const unsigned char*>(src.constData()), n, text.data());
        EXPECT_EQ(text, src.toBase64()) << n;
        QByteArray out(n + 3, Qt::Uninitialized);
        auto len = base64::decode(text.constData(), text.size(), reinterpret_cast<unsigned char*>(out.data()));
        ASSERT_TRUE(len);
        EXPECT_EQ(out.left(*len), src);
    }
}

// Every length (the vector steps take 24 bytes and read 4 beyond), every byte value, and the same
// text whether the bytes come whole or in pieces split anywhere.
TEST(Base64, EncodesAsQtDoesWholeAndInPieces)
{
    QRandomGenerator random(81);
    QList<qsizetype> lengths;
    for (qsizetype n = 0; n <= 120; ++n)
        lengths.append(n);
    lengths.append({1000, 4096 * 3 + 2, (qsizetype(1) << 16) + 7, (qsizetype(3) << 16) + 1});
    for (qsizetype n : lengths) {
        SCOPED_TRACE(n);
        QByteArray src(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i)
            src[i] = char(i < 256 ? i : random.bounded(256));
        QByteArray text(base64::encodedLength(n), Qt::Uninitialized);
        base64::encode(reinterpret_cast<const unsigned char*>(src.constData()), n, text.data());
        ASSERT_EQ(text, src.toBase64());

        QByteArray streamed;
        ByteArraySink sink(streamed);
        base64::StreamEncoder encoder(sink);
        for (qsizetype at = 0; at < n;) {
            const qsizetype piece = std::min<qsizetype>(n - at, 1 + random.bounded(n < 200 ? 5 : 70000));
            encoder.write(src.constData() + at, piece);
            at += piece;
        }
        encoder.finish();
        EXPECT_EQ(streamed, text);
    }
}

// A document whose big blobs are left for writeTo reads the same as one written whole, also
// without its last bytes.
TEST(JsonWriter, DeferredBlobsWriteTheSameDocument)
{
    const QByteArray big(5000, 'x'), small("klein");
    auto write = [&](json::Writer& w) {
        w.beginObject();
        w.key("a");
        w.base64(big);
        w.key("b");
        w.base64(small);
        w.key("c");
        w.beginArray();
        w.base64(big);
        w.base64(QByteArray());
        w.endArray();
        w.endObject();
    };
    json::Writer whole;
    write(whole);
    json::Writer deferring;
    deferring.deferBlobsFrom(4096);
    write(deferring);
    EXPECT_LT(deferring.bytes().size(), 100);
    EXPECT_EQ(deferring.encodedSize(), whole.bytes().size());
    QByteArray streamed;
    ByteArraySink sink(streamed);
    deferring.writeTo(sink, 1);
    EXPECT_EQ(streamed, whole.bytes().chopped(1));
    EXPECT_EQ(deferring.take(), whole.take());
}

// "\/" for "/" decodes wherever it falls: in any quad, in the last one beside its padding, alone
// or in runs; any other escape, a lone backslash or a length that is no whole quad is refused.
TEST(Base64, EscapedSlashesDecodeAnywhere)
{
    auto decoded = [](const QByteArray& text) -> std::optional<QByteArray> {
        QByteArray out(text.size() + 3, Qt::Uninitialized);
        const auto n = base64::decode(text.constData(), text.size(), reinterpret_cast<unsigned char*>(out.data()));
        if (!n)
            return std::nullopt;
        return out.left(*n);
    };
    for (const QByteArray& padded : {QByteArray("QUJDREVGR0hJSktMTU5P"), QByteArray("QUJDREVGR0hJSktMTU4="),
                                     QByteArray("QUJDREVGR0hJSktMTQ==")}) {
        for (qsizetype at = 0; at < padded.size() && padded[at] != '='; ++at) {
            SCOPED_TRACE(testing::Message() << padded.constData() << " with a slash at " << at);
            QByteArray text = padded;
            text[at] = '/';
            QByteArray escaped = text;
            escaped.replace("/", "\\/");
            EXPECT_EQ(decoded(escaped), QByteArray::fromBase64(text));
            // In place, as the reader decodes.
            QByteArray buffer = escaped;
            const auto n = base64::decode(buffer.constData(), buffer.size(), reinterpret_cast<unsigned char*>(buffer.data()));
            ASSERT_TRUE(n);
            EXPECT_EQ(buffer.left(*n), QByteArray::fromBase64(text));
        }
    }
    // Long texts (compacted 16 bytes at a time) with slashes at every offset of a block, in runs and
    // alone, whole and in place; an escape of anything else refuses the text wherever it falls.
    QRandomGenerator random(7);
    QByteArray bytes(3000, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random.bounded(256));
    for (int stride : {1, 2, 3, 5, 16, 17, 31}) {
        QByteArray text = bytes.toBase64();
        for (qsizetype at = 0; at < text.size() && text[at] != '='; at += stride)
            text[at] = '/';
        QByteArray escaped = text;
        escaped.replace("/", "\\/");
        SCOPED_TRACE(stride);
        EXPECT_EQ(decoded(escaped), QByteArray::fromBase64(text));
        QByteArray buffer = escaped;
        const auto n = base64::decode(buffer.constData(), buffer.size(), reinterpret_cast<unsigned char*>(buffer.data()));
        ASSERT_TRUE(n);
        EXPECT_EQ(buffer.left(*n), QByteArray::fromBase64(text));
        for (qsizetype bad : {qsizetype(15), qsizetype(16), qsizetype(40), escaped.size() - 8}) {
            QByteArray broken = escaped;
            broken[bad] = '\\';
            broken[bad + 1] = broken[bad + 1] == '/' ? 'A' : broken[bad + 1];
            EXPECT_FALSE(decoded(broken)) << bad;
        }
    }
    const QByteArray slashes(64, '/');
    QByteArray escapedSlashes = slashes;
    escapedSlashes.replace("/", "\\/");
    EXPECT_EQ(decoded(escapedSlashes), QByteArray::fromBase64(slashes));
    for (const QByteArray& bad : {QByteArray("QUJD\\nREVG"), QByteArray("QUJDREVG\\"), QByteArray("QUJDR\\/"),
                                  QByteArray("\\/QUJDRE")}) {
        SCOPED_TRACE(bad.constData());
        EXPECT_FALSE(decoded(bad));
    }
}

namespace {

// Reads a value the way the record codecs do: containers field by field and element by element.
void readAll(json::Value& v)
{
    switch (v.type()) {
    case json::Type::Object: v.forEachField([](std::string_view, json::Value& field) { readAll(field); }); break;
    case json::Type::Array: v.forEachElement([](json::Value& element) { readAll(element); }); break;
    default: v.skip();
    }
}

enum class Walk { skip, read };

// Reads an object with one member, the value under test, and returns the reason of a refusal.
std::string readMember(const QByteArray& value, Walk walk)
{
    json::Document doc("{\"version\":2,\"unknown\":" + value + "}");
    try {
        doc.read([&](json::Value& root) {
            root.forEachField([&](std::string_view, json::Value& v) { walk == Walk::skip ? v.skip() : readAll(v); });
        });
    } catch (const json::DecodeError& e) {
        return e.reason();
    }
    return {};
}

} // namespace

TEST(JsonReader, NestingIsRefusedBeyondTheLimitWhetherSkippedOrRead)
{
    using test::Nesting;
    // The root object is the first level, so its members may nest one level less.
    const int below = int(json::maximumNestingDepth) - 1;
    const std::string tooDeep = "nested deeper than " + std::to_string(json::maximumNestingDepth) + " levels";
    for (Walk walk : {Walk::skip, Walk::read}) {
        for (Nesting nesting : {Nesting::arrays, Nesting::objects, Nesting::alternating}) {
            SCOPED_TRACE(testing::Message() << "walk " << int(walk) << ", nesting " << int(nesting));
            EXPECT_EQ(readMember(test::nestedJson(below, nesting), walk), "");
            EXPECT_EQ(readMember(test::nestedJson(below + 1, nesting), walk), tooDeep);
            EXPECT_EQ(readMember(test::nestedJson(30000, nesting), walk), tooDeep);
        }
    }
}

// Long Base64 strings are read around the parser (which then indexes only the document's
// structure): their values, the strings beside them and the document's errors are the same.
TEST(JsonReader, LongStringsReadTheSameAsShortOnes)
{
    QByteArray blob(9000, Qt::Uninitialized);
    for (qsizetype i = 0; i < blob.size(); ++i)
        blob[i] = char((i * 131 + 7) & 0xFF);
    const QByteArray b64 = blob.toBase64();
    QByteArray escaped = b64;
    escaped.replace("/", "\\/");
    const QByteArray longText(5000, 'x');
    struct Case {
        const char* name;
        QByteArray json;
        std::string error; // empty: reads
    };
    const Case cases[] = {
        {"plain", "{\"a\":\"" + b64 + "\",\"s\":\"" + longText + "\",\"e\":\"" + QByteArray("AAEC") + "\",\"n\":3}", {}},
        {"slash escapes", "{\"a\":\"" + escaped + "\",\"s\":\"" + longText + "\",\"e\":\"AAEC\",\"n\":3}", {}},
        {"other escapes keep it in the parser",
         "{\"a\":\"" + b64 + "\",\"s\":\"" + longText.left(100) + "\\u0078" + longText.mid(100 + 1) + "\",\"e\":\"AAEC\",\"n\":3}", {}},
        {"broken structure after a blob", "{\"a\":\"" + b64 + "\",\"s\":\"" + longText + "\",\"e\":\"AAEC\",\"n\":3,}", "invalid"},
        {"unterminated blob", "{\"a\":\"" + b64, "invalid"},
        {"trailing content", "{\"a\":\"" + b64 + "\",\"s\":\"" + longText + "\",\"e\":\"AAEC\",\"n\":3} x", "unexpected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json::Document doc(c.json);
        QByteArray a, e;
        QString text;
        qint64 n = 0;
        try {
            doc.read([&](json::Value& root) {
                root.forEachField([&](std::string_view key, json::Value& v) {
                    if (key == "a")
                        a = v.getBase64();
                    else if (key == "s")
                        text = v.getString();
                    else if (key == "e")
                        e = v.getBase64();
                    else
                        n = v.getInt64();
                });
            });
        } catch (const json::DecodeError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
            EXPECT_FALSE(c.error.empty()) << error.what();
            continue;
        }
        EXPECT_TRUE(c.error.empty());
        EXPECT_EQ(a, blob);
        EXPECT_EQ(text, QString::fromLatin1(longText));
        EXPECT_EQ(e, QByteArray::fromBase64("AAEC"));
        EXPECT_EQ(n, 3);
    }
}

namespace {

// `length` Base64 characters ('A') with '/' at the given places.
QByteArray base64Text(qsizetype length, std::initializer_list<qsizetype> slashes)
{
    QByteArray text(length, 'A');
    for (qsizetype at : slashes)
        text[at] = '/';
    return text;
}

} // namespace

// Escapes inside long strings, wherever they sit: "\/" as the first and the last character, on
// either side of the length from which strings are cut out, on the parser's 64-byte blocks and in
// strings made of nothing else; other escapes at the end of a long string. Each value is read twice
// in one document (two cut strings side by side), after a member whose length moves the string's
// start over a whole block.
TEST(JsonReader, EscapesInLongStringsReadTheirValues)
{
    QByteArray everyOther(8192, 'A');
    for (qsizetype i = 0; i < everyOther.size(); i += 61)
        everyOther[i] = '/';
    const QByteArray x(5000, 'x');
    struct Case {
        const char* name;
        QByteArray json;   // the string as written, quotes included
        QString text;      // its value
        bool base64;       // the value is also read as Base64
    };
    auto escapedBase64 = [](const char* name, const QByteArray& text) {
        QByteArray json = text;
        json.replace("/", "\\/");
        return Case{name, '"' + json + '"', QString::fromLatin1(text), true};
    };
    const Case cases[] = {
        escapedBase64("one byte short of the cut", base64Text(4092, {0, 64, 4091})),
        escapedBase64("just cut, slashes first, last and on a block's edge", base64Text(4092, {0, 63, 64, 4091})),
        escapedBase64("a slash every 61 characters", everyOther),
        escapedBase64("nothing but slashes", QByteArray(20000, '/')),
        {"unicode escapes", '"' + QByteArray("\\u00e9").repeated(2000) + '"', QString(2000, QChar(0xE9)), false},
        {"escaped quote and backslash at the end", '"' + x + "\\\"\\\\\"", QString::fromLatin1(x) + QStringLiteral("\"\\"), false},
        {"escaped slash at the end of a text", '"' + x + "\\/\"", QString::fromLatin1(x) + u'/', false},
    };
    for (const Case& c : cases) {
        for (int shift = 0; shift <= 64; ++shift) {
            SCOPED_TRACE(testing::Message() << c.name << ", shifted by " << shift);
            json::Document doc("{\"p\":\"" + QByteArray(shift, 'p') + "\",\"v\":" + c.json + ",\"w\":" + c.json +
                               ",\"n\":3}");
            QString v, w;
            QByteArray decoded;
            qint64 n = 0;
            doc.read([&](json::Value& root) {
                root.forEachField([&](std::string_view key, json::Value& value) {
                    if (key == "v")
                        v = value.getString();
                    else if (key == "w" && c.base64)
                        decoded = value.getBase64();
                    else if (key == "w")
                        w = value.getString();
                    else if (key == "n")
                        n = value.getInt64();
                    else
                        value.skip();
                });
            });
            EXPECT_EQ(v, c.text);
            if (c.base64)
                EXPECT_EQ(decoded, QByteArray::fromBase64(c.text.toLatin1()));
            else
                EXPECT_EQ(w, c.text);
            EXPECT_EQ(n, 3);
            if (HasFailure())
                return;
        }
    }
}

// Keys are never cut out, however long: each comes back whole, beside long values.
TEST(JsonReader, LongKeysReadWhole)
{
    const QByteArray k4095(4095, 'k'), k4096(4096, 'k'), k10000(10000, 'q');
    QByteArray slashed = base64Text(4096, {0, 100, 4095});
    QByteArray slashedJson = slashed;
    slashedJson.replace("/", "\\/");
    const QByteArray longValue(6000, 'v');
    const QByteArray json = "{\"" + k4095 + "\":1,\"" + k4096 + "\" :\"" + longValue + "\",\"" + k10000 + "\"\n: {\"" +
                            k4096 + "\":2},\"" + slashedJson + "\":3}";
    std::vector<std::string> keys;
    QString value;
    qint64 inner = 0;
    json::Document doc(json);
    doc.read([&](json::Value& root) {
        root.forEachField([&](std::string_view key, json::Value& v) {
            keys.emplace_back(key);
            if (v.type() == json::Type::String)
                value = v.getString();
            else if (v.type() == json::Type::Object)
                v.forEachField([&](std::string_view innerKey, json::Value& iv) {
                    keys.emplace_back(innerKey);
                    inner = iv.getInt64();
                });
            else
                v.skip();
        });
    });
    const std::vector<std::string> expected = {k4095.toStdString(), k4096.toStdString(), k10000.toStdString(),
                                               k4096.toStdString(), slashed.toStdString()};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(value, QString::fromLatin1(longValue));
    EXPECT_EQ(inner, 2);
}
