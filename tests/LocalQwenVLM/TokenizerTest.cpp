/*
 * Checks the tokenizer from its parts up to whole texts. Tables of literal cases cover the
 * pre-tokenizer's split and the UTF-8 repair without any model file. Encoding and decoding are
 * then compared with stored ids over a cached vocabulary, and that test skips itself when the
 * cache is empty. The loading checks use the tokenizer.json of a fixture model copy and change its
 * class name or split pattern.
 */
#include "LocalQwenVLM/SafeTensors.h"
#include "LocalQwenVLM/Tokenizer.h"
#include "tests/support/qwen/QwenFixtures.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using LocalQwen::Tokenizer;

namespace {

// Converts each UTF-32 piece to UTF-8, so the expected values can be plain literals and a mismatch
// prints readably.
std::vector<std::string> pieces(const std::u32string& text)
{
    std::vector<std::string> out;
    for (const std::u32string& p : Tokenizer::preTokenize(text))
        out.push_back(QString::fromUcs4(p.data(), qsizetype(p.size())).toStdString());
    return out;
}

} // namespace

// The split of the Qwen pre-tokenizer, alternative by alternative.
TEST(QwenTokenizer, PreTokenizerSplitsAsThePattern)
{
    struct Case {
        std::u32string text;
        std::vector<std::string> pieces;
    };
    // Whitespace is the subtle part. In "a   \n\n  b" the run up to the last newline is one piece;
    // of the two spaces after it, the first stands alone and the second joins the b. Digits split
    // one by one.
    const Case cases[] = {
        {U"Jan's boek", {"Jan", "'s", " boek"}},
        {U"WE'RE here", {"WE", "'RE", " here"}},
        {U"2024 punten", {"2", "0", "2", "4", " punten"}},
        {U"a  b", {"a", " ", " b"}},
        {U"a   \n\n  b", {"a", "   \n\n", " ", " b"}},
        {U"x\r\ny", {"x", "\r\n", "y"}},
        {U"(hallo)!!\n", {"(hallo", ")!!\n"}},
        {U"een , twee", {"een", " ,", " twee"}},
        {U"eind   ", {"eind", "   "}},
        {U"\tTab", {"\tTab"}},
        {U"één café", {"één", " café"}},
        {U"\u00a0naam", {"\u00a0naam"}},
        {U"3½ ✓", {"3", "½", " ✓"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pieces(c.text), c.pieces) << QString::fromUcs4(c.text.data(), qsizetype(c.text.size())).toStdString();
}

TEST(QwenTokenizer, RepairsInvalidUtf8WithReplacementCharacters)
{
    struct Case {
        std::string in, out;
    };
    // Valid sequences must come back byte for byte. A repair can lengthen the string: the single
    // byte in "a\xffz" becomes three, so three bytes grow to five.
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"a\xffz", "a\xef\xbf\xbdz"},
        {"\xe2\x82", "\xef\xbf\xbd"},              // a cut three-byte sequence is one replacement
        {"\xe2\x82x", "\xef\xbf\xbdx"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},   // overlong forms are two
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // a surrogate
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        // The repair works in place, so each case is copied first.
        std::string s = c.in;
        LocalQwen::repairUtf8(s);
        EXPECT_EQ(s, c.out);
    }
}

// Ids made once with the reference tokenizer over the real Qwen3 tokenizer.json (see
// make-tokenizer-cases.mjs); the tokenizer file itself is fetched into a cache by the set-up.
TEST(QwenTokenizer, MatchesTheReferenceOnTheRealVocabulary)
{
    const std::optional<QString> dir = QwenTest::realTokenizerDir();
    if (!dir)
        GTEST_SKIP() << "the Qwen3 tokenizer.json is not in the cache (scripts/fetch-qwen-tokenizer.sh fetches it)";
    const Tokenizer tokenizer = Tokenizer::loadFolder(dir->toStdString());
    QFile file(QwenTest::fixturesDir() + QStringLiteral("/tokenizer-cases.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QwenTest::parseObject(file.readAll()).value(QStringLiteral("cases")).toArray();
    // A missing "cases" key would give an empty array, and the loop below would then pass without
    // comparing anything.
    ASSERT_GE(cases.size(), 10);
    for (const QJsonValue& v : cases) {
        const QJsonObject c = v.toObject();
        const std::string text = c.value(QStringLiteral("text")).toString().toStdString();
        std::vector<int> expected;
        for (const QJsonValue& id : c.value(QStringLiteral("ids")).toArray())
            expected.push_back(id.toInt());
        const std::vector<int> ids = tokenizer.encode(text);
        EXPECT_EQ(ids, expected) << text;
        // The decoded text is stored apart from the input, so the two may differ.
        EXPECT_EQ(tokenizer.decode(ids), c.value(QStringLiteral("decoded")).toString().toStdString()) << text;
    }
    EXPECT_EQ(tokenizer.tokenId("<|im_end|>"), 151645);
    EXPECT_EQ(tokenizer.tokenId("<|endoftext|>"), 151643);
    EXPECT_EQ(tokenizer.tokenId("<|image_pad|>"), 151655);
}

TEST(QwenTokenizer, RefusesAnUnknownTokenizerClass)
{
    QwenTest::ModelCopy copy;
    const QByteArray json = copy.read(QStringLiteral("tokenizer.json"));
    EXPECT_THROW(Tokenizer::fromJson(json, "LlamaTokenizer"), LocalQwen::LoadError);
    EXPECT_NO_THROW(Tokenizer::fromJson(json, "Qwen2TokenizerFast"));
    QByteArray otherSplit = json;
    // A replace that finds nothing leaves the bytes unchanged, so this case depends on the fixture
    // spelling the pattern exactly like this.
    otherSplit.replace("(?i:'s|'t", "(?i:'x|'t");
    EXPECT_THROW(Tokenizer::fromJson(otherSplit, "Qwen2Tokenizer"), LocalQwen::LoadError);
}
