#include "Platform/Json/Base64.h"
#include "Platform/Json/JsonReader.h"
#include "tests/support/DamagedInputs.h"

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
