/*
 * Drives the template editor, the pill artwork and the window around the editor, checking what
 * gets stored after each user action. In the editor tests a change travels from the text widget
 * through onChange into a list, each entry holding the whole template written back as marker text.
 * The window test follows the same route one step further, into the preferences, where each kind
 * of template has its own key. Values are live there, so a fake scheduler stands in for time.
 */
#include "Platform/Document/WindowSystem.h"
#include "Zervikon/ResultsView/TokenTemplateEditor.h"
#include "Zervikon/ResultsView/TokenTemplateWindow.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "tests/support/Fakes.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace TokenTemplateEditorTest {

QList<TemplateToken> tokens() { return TokenTemplates::summaryTokens({{"class", "4B"}, {"averagePoints", "15,50"}}); }

// The template goes in before onChange is hooked up, so the list records what happens from then on
// and its last entry is the latest serialized text.
struct Editor {
    Editor()
    {
        edit.setTemplate(QStringLiteral("{{class}}: {{averagePoints}} {{nope}}"), tokens());
        edit.onChange = [this](const QString& t) { stored << t; };
    }
    TokenTemplateTextEdit edit;
    QStringList stored;
};

} // namespace TokenTemplateEditorTest

using namespace TokenTemplateEditorTest;

TEST(TokenTemplateEditor, PillsStandForMarkers)
{
    Editor e;
    EXPECT_TRUE(e.stored.isEmpty()) << "building the content stores nothing";
    // In the document a pill takes up one character, however long its marker is. The text is
    // therefore six characters: pill, colon, space, pill, space, pill. The caret positions below
    // count in these.
    EXPECT_EQ(e.edit.toPlainText().count(QChar::ObjectReplacementCharacter), 3) << "an unknown name is a pill too";
    EXPECT_EQ(e.edit.serialized(), "{{class}}: {{averagePoints}} {{nope}}");

    // A click puts the pill at the caret; an id the editor does not offer inserts nothing.
    QTextCursor c = e.edit.textCursor();
    // Position 1 is right behind the first pill and before the colon.
    c.setPosition(1);
    e.edit.setTextCursor(c);
    e.edit.placeToken("students");
    EXPECT_EQ(e.stored.last(), "{{class}}{{students}}: {{averagePoints}} {{nope}}");
    // The number of entries is compared, not the last text, because a needless store of an
    // unchanged template would leave that text the same.
    const qsizetype count = e.stored.size();
    e.edit.placeToken("pageLabel");
    EXPECT_EQ(e.stored.size(), count);

    // A selection is replaced by the pill; typing after a pill is plain text; deleting the pill
    // removes its whole marker.
    c.setPosition(2);
    // With two pills now in front, the range from 2 to 3 covers just the colon.
    c.setPosition(3, QTextCursor::KeepAnchor);
    e.edit.setTextCursor(c);
    e.edit.placeToken("class");
    EXPECT_EQ(e.stored.last(), "{{class}}{{students}}{{class}} {{averagePoints}} {{nope}}");
    QTest::keyClicks(&e.edit, "xy");
    EXPECT_EQ(e.stored.last(), "{{class}}{{students}}{{class}}xy {{averagePoints}} {{nope}}");
    // Two steps left pass y and x, so Backspace meets the third pill.
    QTest::keyClick(&e.edit, Qt::Key_Left);
    QTest::keyClick(&e.edit, Qt::Key_Left);
    QTest::keyClick(&e.edit, Qt::Key_Backspace);
    EXPECT_EQ(e.stored.last(), "{{class}}{{students}}xy {{averagePoints}} {{nope}}");
}

TEST(TokenTemplateEditor, PasteAndDrop)
{
    Editor e;
    e.edit.moveCursor(QTextCursor::End);
    // The clipboard takes ownership of the mime data, hence no delete here.
    auto* token = new QMimeData;
    token->setData(TokenTemplateTextEdit::pasteboardType, "assessed");
    QApplication::clipboard()->setMimeData(token);
    e.edit.paste();
    EXPECT_EQ(e.stored.last(), "{{class}}: {{averagePoints}} {{nope}}{{assessed}}");
    // This character is what a pill looks like in the document, so pasted text must not bring one
    // in without a token behind it.
    QApplication::clipboard()->setText(QString("a") + QChar(QChar::ObjectReplacementCharacter) + "b");
    e.edit.paste();
    EXPECT_EQ(e.stored.last(), "{{class}}: {{averagePoints}} {{nope}}{{assessed}}ab") << "a stray object character is dropped";
    e.edit.selectAll();
    QTest::keyClick(&e.edit, Qt::Key_Delete);
    EXPECT_EQ(e.stored.last(), "") << "an empty template is a template";
}

TEST(TokenTemplateEditor, PillSizes)
{
    const QFont font;
    EXPECT_EQ(TokenPillArtwork::size("", font), QSize(26, 23));
    // Width runs from 26 for no text to a cap of 230, at a fixed height. What lies between depends
    // on the font, so the ordinary value is only checked against both limits.
    EXPECT_EQ(TokenPillArtwork::size(QString(200, 'W'), font), QSize(230, 23));
    const QSize middle = TokenPillArtwork::size("15,50", font);
    EXPECT_GT(middle.width(), 26);
    EXPECT_LT(middle.width(), 230);
}

TEST(TokenTemplateWindow, OnePerKindStoredPerEdit)
{
    ScopedPreferences prefs;
    ScopedMainScheduler clock;
    FakeWindowSystem windows;
    ProjectExportSettings projectExport(windows, clock.scheduler);

    TokenTemplateWindow& summary = TokenTemplateWindow::show(TokenTemplateKind::summary, projectExport);
    // Addresses are compared: a second request for the same kind has to hand back the existing
    // window, another kind a different one.
    EXPECT_EQ(&TokenTemplateWindow::show(TokenTemplateKind::summary, projectExport), &summary);
    TokenTemplateWindow& footer = TokenTemplateWindow::show(TokenTemplateKind::footer, projectExport);
    EXPECT_NE(&footer, &summary);
    EXPECT_EQ(summary.windowTitle(), "Klassamenvatting voor alle projecten");
    ASSERT_EQ(summary.tokens().size(), 13);
    for (const TemplateToken& t : summary.tokens())
        EXPECT_EQ(t.value, TokenTemplates::missingValue) << "no project open";
    EXPECT_LE(summary.width(), 820);

    auto* text = summary.findChild<TokenTemplateTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->serialized(), TokenTemplates::defaultSummary(QLocale()));
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "!");
    // One typed character is enough to store the template. The expected text is built from the
    // same locale-dependent default, so the check holds in any language.
    EXPECT_EQ(prefs.preferences.stringValue(TokenTemplates::summaryKey), TokenTemplates::defaultSummary(QLocale()) + "!");
    EXPECT_FALSE(prefs.preferences.contains(TokenTemplates::footerKey));

    // Reset removes the key instead of storing the default text, and the editor then shows the
    // default again.
    summary.findChild<QPushButton*>("token-template-reset")->click();
    EXPECT_FALSE(prefs.preferences.contains(TokenTemplates::summaryKey));
    EXPECT_EQ(text->serialized(), TokenTemplates::defaultSummary(QLocale()));

    // Live values run while shown and stop once closed.
    EXPECT_GE(clock.scheduler.pendingCount(), 1);
    summary.close();
    footer.close();
    // Work already queued comes due in this step; if it scheduled itself again, the count would
    // stay above zero.
    clock.scheduler.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(clock.scheduler.pendingCount(), 0);
}
