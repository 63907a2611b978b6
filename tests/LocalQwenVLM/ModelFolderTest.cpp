/*
 * Opens model folders through the LocalQwenVLM constructor and checks which ones are accepted and
 * how the others are refused. Two helpers turn the constructor's exceptions into values that a
 * test can compare: one keeps the error code of a bad location, the other only says whether the
 * load succeeded. Broken folders are made by editing a fresh ModelCopy per case, while the tests
 * that need an intact model use the shared tiny folder directly. The last two tests go past the
 * helpers, to the weights file itself and to the token limit of a loaded model.
 */
#include "LocalQwenVLM/LocalQwenVLM.h"
#include "LocalQwenVLM/SafeTensors.h"
#include "tests/support/qwen/QwenFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace LocalQwen;

namespace {

// Gives nullopt when construction succeeds, which never equals an error code, so an unexpected
// success fails the caller's EXPECT_EQ. An exception of an unrelated type escapes and fails the
// test.
std::optional<LocalQwenError> creationError(const std::string& path)
{
    try {
        LocalQwenVLM model(path);
        return std::nullopt;
    } catch (const LocalQwenException& e) {
        return e.error();
    }
}

// Only LoadError counts as a refusal; an exception not derived from it escapes, so a crash-like
// failure is not mistaken for a rejected folder.
bool loads(const QString& path)
{
    try {
        LocalQwenVLM model(path.toStdString());
        return true;
    } catch (const LoadError&) {
        return false;
    }
}

} // namespace

TEST(QwenModelFolder, ChecksTheLocationBeforeLoading)
{
    QTemporaryDir empty;
    QFile file(empty.filePath(QStringLiteral("plain-file")));
    // Opening for writing is what creates the file on disk; the path must exist and yet not be a
    // directory.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(creationError(""), LocalQwenError::localDirectoryRequired);
    EXPECT_EQ(creationError(empty.filePath(QStringLiteral("missing")).toStdString()), LocalQwenError::localDirectoryRequired);
    EXPECT_EQ(creationError(file.fileName().toStdString()), LocalQwenError::localDirectoryRequired);
    EXPECT_EQ(creationError(empty.path().toStdString()), LocalQwenError::modelConfigurationMissing);
    // A directory named config.json exists as a path but is no file, so the error must stay the
    // same as when the name is absent.
    ASSERT_TRUE(QDir(empty.path()).mkdir(QStringLiteral("config.json")));
    EXPECT_EQ(creationError(empty.path().toStdString()), LocalQwenError::modelConfigurationMissing);
    EXPECT_STREQ(LocalQwenException(LocalQwenError::localDirectoryRequired).what(), "Selecteer een lokale modelmap.");
    EXPECT_STREQ(LocalQwenException(LocalQwenError::modelConfigurationMissing).what(), "De modelmap bevat geen config.json.");
}

TEST(QwenModelFolder, StandardizesTheLocationAndFollowsLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(QwenTest::tinyModelDir(), dir.filePath(QStringLiteral("link"))));
    EXPECT_TRUE(loads(dir.filePath(QStringLiteral("link"))));
    // Steps up and back into the folder, so this resolves only while the fixture directory is
    // called tiny-qwen.
    EXPECT_TRUE(loads(QwenTest::tinyModelDir() + QStringLiteral("/../tiny-qwen/./")));
}

// Strict mode: anything the runtime does not know fails the load.
TEST(QwenModelFolder, RefusesFoldersItDoesNotKnow)
{
    using Edit = std::function<void(const QwenTest::ModelCopy&)>;
    const std::vector<std::pair<const char*, Edit>> cases = {
        {"no weights", [](const auto& m) { m.remove(QStringLiteral("model.safetensors")); }},
        {"no tokenizer", [](const auto& m) { m.remove(QStringLiteral("tokenizer.json")); }},
        {"no chat template", [](const auto& m) { m.remove(QStringLiteral("chat_template.jinja")); }},
        {"template without image markers", [](const auto& m) { m.write(QStringLiteral("chat_template.jinja"), "<|im_start|><|im_end|>"); }},
        {"eight-bit quantization", [](const auto& m) { m.editConfig([](QJsonObject& c) {
             c.insert(QStringLiteral("quantization"), QJsonObject {{QStringLiteral("group_size"), 64}, {QStringLiteral("bits"), 8}}); }); }},
        {"a per-layer override", [](const auto& m) { m.editConfig([](QJsonObject& c) {
             QJsonObject q = c.value(QStringLiteral("quantization")).toObject();
             // The group size and bits stay as they were; only this extra key, naming one layer,
             // makes the folder unacceptable.
             q.insert(QStringLiteral("language_model.lm_head"), false);
             c.insert(QStringLiteral("quantization"), q); }); }},
        {"a shape that does not match", [](const auto& m) { m.editConfig([](QJsonObject& c) {
             QJsonObject t = c.value(QStringLiteral("text_config")).toObject();
             t.insert(QStringLiteral("intermediate_size"), 192);
             c.insert(QStringLiteral("text_config"), t); }); }},
        {"one block too few", [](const auto& m) { m.editConfig([](QJsonObject& c) {
             QJsonObject v = c.value(QStringLiteral("vision_config")).toObject();
             // The weights file is left alone, so it holds tensors for a block the configuration
             // no longer declares.
             v.insert(QStringLiteral("depth"), 3);
             c.insert(QStringLiteral("vision_config"), v); }); }},
        {"an unknown model", [](const auto& m) { m.editConfig([](QJsonObject& c) {
             c.insert(QStringLiteral("architectures"), QJsonArray {QStringLiteral("LlamaForCausalLM")});
             c.insert(QStringLiteral("model_type"), QStringLiteral("llama")); }); }},
        {"an unknown tokenizer class", [](const auto& m) {
             m.write(QStringLiteral("tokenizer_config.json"), R"({"tokenizer_class": "LlamaTokenizer"})"); }},
        {"a truncated weights file", [](const auto& m) {
             // Cuts from the end, so the length prefix and the start of the header survive and the
             // file is merely shorter than it claims.
             m.write(QStringLiteral("model.safetensors"), m.read(QStringLiteral("model.safetensors")).chopped(100)); }},
        {"a header that is not JSON", [](const auto& m) {
             QByteArray b = m.read(QStringLiteral("model.safetensors"));
             // A safetensors file starts with an 8-byte header length, so index 8 is the first
             // character of the JSON. Swapping one byte keeps the length and the tensor offsets
             // valid.
             b[8] = '[';
             m.write(QStringLiteral("model.safetensors"), b); }},
    };
    for (const auto& [name, edit] : cases) {
        QwenTest::ModelCopy copy;
        // Shows that the copy loads before the edit, so the refusal below can only come from the
        // edit.
        EXPECT_TRUE(loads(copy.path())) << "unchanged copy, before: " << name;
        edit(copy);
        EXPECT_FALSE(loads(copy.path())) << name;
    }
}

TEST(QwenModelFolder, TheWeightsFileKeepsItsOddHeaderAndIsReadInPlace)
{
    const SafeTensorsFile file((QwenTest::tinyModelDir() + QStringLiteral("/model.safetensors")).toStdString());
    // The tensor data starts at 8 plus the header length, so an odd length puts it at an odd file
    // offset.
    EXPECT_EQ(file.headerLength() % 2, 1u);
    const TensorView* embed = file.find("language_model.model.embed_tokens.weight");
    ASSERT_NE(embed, nullptr);
    EXPECT_EQ(embed->dtype, DType::U32);
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(embed->data) % 4, 0u); // unaligned, as in the real file
}

TEST(QwenModelFolder, TokenLimitsOutsideOneTo2048FailWithoutGenerating)
{
    LocalQwenVLM model(QwenTest::tinyModelDir().toStdString());
    // 0 and 2049 lie just outside the range. The shift is done on a 64-bit value because 1 << 40
    // does not fit in an int.
    for (std::int64_t limit : {std::int64_t(0), std::int64_t(-5), std::int64_t(2049), std::int64_t(1) << 40}) {
        try {
            model.respond("", "Hallo", {}, limit);
            // Reached only when respond returns normally; it is non-fatal, so the remaining limits
            // are still tried.
            ADD_FAILURE() << limit;
        } catch (const LocalQwenException& e) {
            EXPECT_EQ(e.error(), LocalQwenError::invalidTokenLimit);
            EXPECT_STREQ(e.what(), "Ongeldige maximale antwoordlengte.");
        }
    }
    // Both ends of the range are themselves allowed.
    EXPECT_NO_THROW(model.respond("", "Hallo", {}, 1));
    EXPECT_NO_THROW(model.respond("", "Hallo", {}, 2048));
}
