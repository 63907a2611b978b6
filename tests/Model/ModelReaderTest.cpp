/*
 * Runs fake model readers through the fallback wrapper and the usage record, and checks the text
 * of the repeat question. The fakes answer, fail or cancel, and can count their calls through a
 * pointer, which shows whether a wrapper reached them. The tests call a reader through one helper
 * with fixed arguments, so a result depends on the wrapper, the fakes and the stop token.
 */
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Model/ModelReader.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zv;

namespace model_reader_test {

// The text is captured by value, but the counter is a bare pointer and has to outlive the returned
// reader.
ModelReader answering(QString text, int* calls = nullptr)
{
    return [text, calls](const QString&, const QString&, const QList<QImage>&, int, std::stop_token) {
        if (calls)
            ++*calls;
        return text;
    };
}

ModelReader failing(int* calls = nullptr)
{
    // The return type is spelled out because the body only throws; a deduced void would not fit a
    // reader that returns a QString.
    return [calls](const QString&, const QString&, const QList<QImage>&, int, std::stop_token) -> QString {
        if (calls)
            ++*calls;
        throw std::runtime_error("helper gone");
    };
}

ModelReader cancelled()
{
    return [](const QString&, const QString&, const QList<QImage>&, int, std::stop_token) -> QString {
        throw CancellationError();
    };
}

// A default stop token has no stop state, so a plain call can never look like a stopped run.
QString ask(const ModelReader& reader, std::stop_token stop = {}) { return reader(u"i"_qs, u"p"_qs, {}, 64, stop); }

TEST(ModelReader, PreferredReaderFallsBackOnFailureButNotOnCancellation)
{
    int fallbackCalls = 0;
    EXPECT_EQ(ask(Recognition::preferredReader(failing(), answering(u"B"_qs, &fallbackCalls))), u"B");
    EXPECT_EQ(fallbackCalls, 1);
    EXPECT_EQ(ask(Recognition::preferredReader(answering(u"A"_qs), answering(u"B"_qs, &fallbackCalls))), u"A");
    // Still 1 from the call before: a preferred reader that answers leaves the fallback untouched.
    EXPECT_EQ(fallbackCalls, 1);

    EXPECT_THROW(ask(Recognition::preferredReader(cancelled(), answering(u"B"_qs, &fallbackCalls))), CancellationError);
    EXPECT_EQ(fallbackCalls, 1);

    // A failure while the run is being stopped ends as a cancellation, not in the fallback.
    std::stop_source stopping;
    stopping.request_stop();
    EXPECT_THROW(ask(Recognition::preferredReader(failing(), answering(u"B"_qs, &fallbackCalls)), stopping.get_token()),
                 CancellationError);
    EXPECT_EQ(fallbackCalls, 1);

    // Two empty readers combine into an empty one, so the result can be tested before use.
    EXPECT_FALSE(Recognition::preferredReader({}, {}));
    int firstCalls = 0;
    EXPECT_EQ(ask(Recognition::preferredReader(answering(u"A"_qs, &firstCalls), {})), u"A");
    EXPECT_EQ(ask(Recognition::preferredReader({}, answering(u"A"_qs, &firstCalls))), u"A");
    // One call from each position: a lone reader is used whether it was given as preferred or as
    // fallback.
    EXPECT_EQ(firstCalls, 2);
}

TEST(ModelReader, UsageRecordsOnlyReadersThatAnswered)
{
    const LocalRecognitionUsage usage;
    // With nothing recorded, the model passed in is returned as the answer.
    EXPECT_EQ(usage.models(LocalRecognitionModel::ocr), QSet{LocalRecognitionModel::ocr});

    const ModelReader tracked = usage.track(failing(), LocalRecognitionModel::qwen);
    EXPECT_THROW(ask(tracked), std::runtime_error);
    // The tracked reader threw, so the record is still empty and the passed model comes back
    // again.
    EXPECT_EQ(usage.models(LocalRecognitionModel::ocr), QSet{LocalRecognitionModel::ocr});

    // Copies of the record share it: a reader tracked through a copy writes into the same set.
    const LocalRecognitionUsage copy = usage;
    EXPECT_EQ(ask(copy.track(answering(u"x"_qs), LocalRecognitionModel::qwen)), u"x");
    usage.record(LocalRecognitionModel::appleIntelligence);
    // The passed model is a stand-by for an empty record, so ocr is not added to the two recorded
    // models.
    EXPECT_EQ(usage.models(LocalRecognitionModel::ocr),
              (QSet{LocalRecognitionModel::qwen, LocalRecognitionModel::appleIntelligence}));
    // Tracking an empty reader keeps it empty instead of wrapping it in something callable.
    EXPECT_FALSE(usage.track({}, LocalRecognitionModel::qwen));
}

TEST(ModelReader, RepeatConfirmationNamesTheModel)
{
    const Recognition::RepeatConfirmation ask =
        Recognition::repeatConfirmation(LocalRecognitionModel::ocr, Recognition::repeatDetailForNames());
    EXPECT_EQ(ask.message, u"Opnieuw uitvoeren?");
    EXPECT_EQ(ask.informativeText,
              u"Dit project is al verwerkt met Tekstherkenning. Alleen sets die nog niet zijn toegewezen worden "
              u"opnieuw bekeken.");
    EXPECT_EQ(ask.proceed, u"Voer opnieuw uit");
}

} // namespace model_reader_test
