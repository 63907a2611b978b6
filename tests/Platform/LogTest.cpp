/*
 * Checks how log templates are filled and what reaches Qt's message handler. The second test swaps
 * in a handler that copies messages into a list the test owns, and puts the old one back before it
 * looks at the result.
 */
#include "Platform/Log/Log.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace zv;

namespace {

struct Captured {
    QtMsgType type;
    QString category;
    QString message;
};
// Qt's handler is a plain function without user data, so the target list has to be a global; null
// means nothing is recorded.
QList<Captured>* captured = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (captured)
        captured->append({type, QString::fromUtf8(context.category), message});
}

} // namespace

TEST(Log, RedactsPrivateArguments)
{
    EXPECT_EQ(log::compose(u"Volledige OCR niet beschikbaar op pagina %1: %2 %3",
                           {log::pub(3), log::priv(QStringLiteral("nl.velmora.zervikon.tesseract")), log::pub(2)}),
              QStringLiteral("Volledige OCR niet beschikbaar op pagina 3: <private> 2"));
    // Placeholders inside arguments are not expanded again; unknown ones stay.
    EXPECT_EQ(log::compose(u"%1 %2 %4", {log::pub(QStringLiteral("%2")), log::pub(QStringLiteral("b"))}),
              QStringLiteral("%2 b %4"));
}

TEST(Log, WritesUnderTheSubsystemCategory)
{
    QList<Captured> messages;
    captured = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    const log::Logger logger("herkenning");
    logger.write(log::Level::info, u"OCR-pagina %1/%2 verwerkt", {log::pub(1), log::pub(4)});
    logger.write(log::Level::error, u"Scanpagina %1: %2", {log::pub(2), log::priv(QStringLiteral("Sem"))});
    logger.write(log::Level::debug, u"not shown");
    // Handler and pointer are both reset before messages leaves scope, so no later log line writes
    // to a dead list.
    qInstallMessageHandler(previous);
    captured = nullptr;

    // Three writes give two messages: the debug one must not arrive.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].category, QStringLiteral("nl.velmora.zervikon.herkenning"));
    EXPECT_EQ(messages[0].type, QtInfoMsg);
    EXPECT_EQ(messages[0].message, QStringLiteral("OCR-pagina 1/4 verwerkt"));
    // An error reaches Qt as a warning, not as QtCriticalMsg.
    EXPECT_EQ(messages[1].type, QtWarningMsg);
    EXPECT_EQ(messages[1].message, QStringLiteral("Scanpagina 2: <private>"));
}
