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
