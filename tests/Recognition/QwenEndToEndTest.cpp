// The app's local readers on the real helper program and the committed tiny model: its answers
// are meaningless, so every caller must treat them as answers it cannot use, without a crash or a
// hang; a stop ends the helper in the middle of a long answer.
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Names/StudentNameRecognition.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"
#include "Zervikon/Recognition/LocalQwenRun.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Recognition/QwenQuestionReader.h"
#include "tests/support/QwenModelFixtures.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

using namespace zv;
using namespace zv::test;

namespace qwen_end_to_end_test {

struct RealHelper {
    QTemporaryDir dir;
    QwenModelStore::Configuration configuration;
    std::unique_ptr<QwenModelStore> store;
    std::shared_ptr<LocalQwenRun> run;

    RealHelper()
    {
        configuration.helperProgram = realQwenProgram();
        configuration.storageDirectory = dir.filePath("storage");
        store = std::make_unique<QwenModelStore>(configuration);
        run = LocalQwenRun::open(tinyQwenModelFolder(), *store);
    }
};

// A name written in blue on a ruled line, as the field crop of a sheet.
QImage nameField()
{
    QImage image(900, 110, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(10, 95, 890, 95);
    p.setPen(QColor(20, 40, 170));
    QFont font = p.font();
    font.setPixelSize(56);
    p.setFont(font);
    p.drawText(QRect(20, 10, 860, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sem Bakker"));
    return image;
}

LocalQuestionRecognition::Page marginPage()
{
    LocalQuestionRecognition::Page page;
    page.ref = PageRef{QUuid("{7a1c0a55-3f7e-4d43-9d8e-1f9b7f1e2a01}"), 0};
    page.image = QImage(700, 990, QImage::Format_RGB32);
    page.image.fill(Qt::white);
    {
        QPainter p(&page.image);
        p.fillRect(QRectF(40, 200, 30, 30), Qt::black);
        p.fillRect(QRectF(120, 200, 400, 20), Qt::black);
    }
    page.bodyTop = 0.145;
    page.hasBodyWork = true;
    QImage strip(100, 400, QImage::Format_RGB32);
    strip.fill(Qt::white);
    page.strips = {LocalQuestionRecognition::Strip{"A", strip, QRectF(0.02, 0.136, 0.34, 0.8)}};
    return page;
}

} // namespace qwen_end_to_end_test

using namespace qwen_end_to_end_test;

TEST(QwenEndToEnd, TheAppsReadersRunTheRealHelperAndSetItsAnswersAside)
{
    RealHelper helper;
    ASSERT_TRUE(helper.run);
    const ModelReader reader = helper.run->reader();

    // The name transcription: a meaningless answer is no name.
    StudentNameRecognition::Image image;
    image.pixels = nameField();
    image.hasNameField = true;
    const auto reading = StudentNameRecognition::transcribe(image, reader, StudentRosterMatching::Model::qwen);
    if (reading) // an answer the tiny model happens to give as a plain name is still a qwen reading
        EXPECT_EQ(reading->model, StudentRosterMatching::Model::qwen);

    // The margin labels: the answer is either no usable line (an invalid reply) or no label.
    try {
        const auto labels = LocalQuestionRecognition::modelLabels(marginPage(), reader, {}, {"1", "2a", "2b", "3"},
                                                                  QStringLiteral("Physical page 1 of 2. "));
        for (const QuestionCandidate& label : labels)
            for (const QString& text : label.readings)
                EXPECT_TRUE(QStringList({"1", "2a", "2b", "3"}).contains(text)) << text.toStdString();
    } catch (const LocalQuestionRecognition::ReadError&) {
    }

    // The same helper answered both: it stays up for the run.
    const QString answer = reader(QString(), QStringLiteral("Zeg iets."), {}, 8, {});
    EXPECT_LE(answer.size(), 64);
}

TEST(QwenEndToEnd, AStopEndsTheRealHelperInTheMiddleOfALongAnswer)
{
    RealHelper helper;
    ASSERT_TRUE(helper.run);
    const ModelReader reader = helper.run->reader();
    (void)reader(QString(), QStringLiteral("Hallo."), {}, 1, {}); // loaded and answering

    std::stop_source stop;
    QElapsedTimer timer;
    timer.start();
    auto call = std::async(std::launch::async, [&] {
        return reader(QString(), QStringLiteral("Schrijf een lang antwoord."), {}, 2048, stop.get_token());
    });
    QTest::qWait(100);
    stop.request_stop();
    EXPECT_THROW(call.get(), CancellationError);
    ASSERT_TRUE(QTest::qWaitFor([] { return !QwenQuestionReader::InferenceSlot::isOccupied(); }, 30000));
    // The run stays ended: the next request fails instead of starting a second helper.
    EXPECT_THROW((void)reader(QString(), QStringLiteral("Nog eens."), {}, 1, {}), QwenQuestionReader::ReaderError);
}
