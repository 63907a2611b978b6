/*
 * Tests the inline comment editor of ScanPaperView through key presses, pastes and input-method
 * events. EditorFixture puts one mark on the page and opens the editor on it, and saved collects
 * what the view hands to onSaveComment. That callback runs from the event loop once the editor has
 * closed, so the tests call qWait before they look at saved, also where they expect it to be
 * empty.
 */
#include "Zervikon/Canvas/InlineCommentView.h"
#include "Zervikon/Canvas/ScanPaperView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

struct EditorFixture {
    ScanPaperView view;
    ErrorMark mark = ErrorMark::create("1", PageRef{QUuid::createUuid(), 0}, 0.4, 0.4);
    QList<std::pair<QUuid, QString>> saved;

    explicit EditorFixture(std::optional<QString> comment = QString("Goed"))
    {
        // nullopt leaves the mark without a comment, whereas QString() gives it an empty one. Both
        // open an empty editor.
        mark.comment = comment;
        PaperViewState state;
        state.marks = {mark};
        // The mark has to be in the state before beginCommentEdit, which does not open an editor
        // for a target that is not on the page.
        view.setState(state);
        view.resize(600, 849);
        view.callbacks.onSaveComment = [this](QUuid id, QString text) { saved.append({id, text}); };
        view.show();
        view.activateWindow();
        view.beginCommentEdit(CommentTarget::forMark(mark.id));
    }
    InlineCommentView* editor() const { return view.commentEditor(); }
    // Delivers text the way an input method does, in one piece and without key events.
    void commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(editor(), &event);
    }
};

TEST(InlineCommentEditor, ReturnSavesTrimmedEscapeDiscards)
{
    {
        EditorFixture f;
        ASSERT_TRUE(f.editor());
        EXPECT_EQ(f.editor()->toPlainText(), "Goed");
        EXPECT_EQ(f.editor()->accessibleName(), "Opmerking");
        EXPECT_EQ(f.editor()->toolTip(), "Schrijf een formule als \\(x^2\\).");
        // Typing continues after the existing text, giving "Goed zo  ", and saving trims it to
        // "Goed zo".
        QTest::keyClicks(f.editor(), " zo  ");
        QTest::keyClick(f.editor(), Qt::Key_Return);
        EXPECT_FALSE(f.view.isEditingComment());
        EXPECT_TRUE(f.saved.isEmpty()); // delivered after the editor has gone
        QTest::qWait(1);
        ASSERT_EQ(f.saved.size(), 1);
        EXPECT_EQ(f.saved[0].second, "Goed zo");
    }
    {
        EditorFixture f;
        QTest::keyClicks(f.editor(), "xyz");
        QTest::keyClick(f.editor(), Qt::Key_Escape);
        // Gives a wrongly queued save the chance to arrive before the list is checked.
        QTest::qWait(1);
        EXPECT_FALSE(f.view.isEditingComment());
        EXPECT_TRUE(f.saved.isEmpty());
    }
    {
        EditorFixture f;
        QTest::keyClick(f.editor(), Qt::Key_Return); // unchanged: nothing to save
        QTest::qWait(1);
        EXPECT_TRUE(f.saved.isEmpty());
    }
}

TEST(InlineCommentEditor, ShiftReturnAddsLinesAndTheBoxGrowsToItsLimit)
{
    EditorFixture f(std::nullopt);
    const int start = f.editor()->height();
    EXPECT_EQ(start, 26);
    // Twelve times "regel" and a line break make 72 characters, well under the limit of 200, so
    // only the height limit is at work here.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClicks(f.editor(), "regel");
        QTest::keyClick(f.editor(), Qt::Key_Return, Qt::ShiftModifier);
    }
    EXPECT_TRUE(f.view.isEditingComment());
    EXPECT_EQ(f.editor()->toPlainText().count('\n'), 12);
    // The box starts at 26 for one line and stops growing at 80, while the text itself still takes
    // new lines.
    EXPECT_EQ(f.editor()->height(), 80);
}

TEST(InlineCommentEditor, TypingAndPastingStopAtTwoHundredCharacters)
{
    EditorFixture f(QString("x").repeated(198));
    // From 198 characters there is room for "ab", and "c" and "d" are refused. The paste then
    // finds a full editor and adds nothing.
    QTest::keyClicks(f.editor(), "abcd");
    EXPECT_EQ(f.editor()->toPlainText().size(), 200);
    QApplication::clipboard()->setText("geplakt");
    f.editor()->paste();
    EXPECT_EQ(f.editor()->toPlainText().size(), 200);
}

TEST(InlineCommentEditor, TooLongTextFromAnInputMethodKeepsTheEditorOpen)
{
    // The braces matter: with parentheses, EditorFixture f(QString()) would declare a function
    // instead of an object.
    EditorFixture f{QString()};
    f.commit(QString("y").repeated(150));
    f.commit(QString("z").repeated(80)); // a commit passes the keystroke check
    ASSERT_EQ(f.editor()->toPlainText().size(), 230);
    QTest::keyClick(f.editor(), Qt::Key_Return);
    QTest::qWait(1);
    ASSERT_TRUE(f.view.isEditingComment()); // not dropped
    EXPECT_TRUE(f.saved.isEmpty());
    EXPECT_EQ(f.view.commentEditorReason(),
              "Een opmerking heeft hoogstens 200 tekens (nu 230). Maak de tekst korter of druk op Esc.");
    // False tells the caller that the editor is still open because its text could not be saved, so
    // whatever was to follow the edit must wait.
    EXPECT_FALSE(f.view.finishCommentEdit(true));

    // Shortened, it saves; the reason goes with the editor.
    QTextCursor cursor = f.editor()->textCursor();
    // Selects the last 40 characters and removes them, 230 - 40 = 190. textCursor() returns a
    // copy, but edits through it change the editor's document directly.
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 40);
    cursor.removeSelectedText();
    QTest::keyClick(f.editor(), Qt::Key_Return);
    QTest::qWait(1);
    EXPECT_FALSE(f.view.isEditingComment());
    EXPECT_TRUE(f.view.commentEditorReason().isEmpty());
    ASSERT_EQ(f.saved.size(), 1);
    EXPECT_EQ(f.saved[0].second.size(), 190);
}

TEST(InlineCommentEditor, WhileComposingKeysGoToTheInputMethod)
{
    EditorFixture f{QString()};
    // Preedit text is shown but not yet part of the document, and the editor counts as composing
    // until it is committed.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(f.editor(), &preedit);
    ASSERT_TRUE(f.editor()->isComposing());
    // Outside a composition Return would save and Escape would discard. Here both belong to the
    // input method, so the editor must stay open.
    QTest::keyClick(f.editor(), Qt::Key_Return);
    QTest::keyClick(f.editor(), Qt::Key_Escape);
    EXPECT_TRUE(f.view.isEditingComment());
    f.commit(QStringLiteral("日本"));
    EXPECT_FALSE(f.editor()->isComposing());
    QTest::keyClick(f.editor(), Qt::Key_Return);
    QTest::qWait(1);
    ASSERT_EQ(f.saved.size(), 1);
    EXPECT_EQ(f.saved[0].second, QStringLiteral("日本"));
}

TEST(InlineCommentEditor, VanishedTargetsAndRefocusing)
{
    EditorFixture f;
    InlineCommentView* first = f.editor();
    // An unchanged pointer shows that the editor was kept and not rebuilt, which would have lost
    // typed text.
    f.view.beginCommentEdit(CommentTarget::forMark(f.mark.id)); // the same target: only refocused
    EXPECT_EQ(f.editor(), first);
    f.view.beginCommentEdit(CommentTarget::forMark(QUuid::createUuid())); // not on the page
    EXPECT_EQ(f.editor(), first);

    PaperViewState changed = f.view.state();
    changed.marks.clear();
    // The mark is taken off the page first, because cancelMissingCommentEditor closes the editor
    // only if its target is gone. It does so without saving.
    f.view.setState(changed);
    f.view.cancelMissingCommentEditor();
    QTest::qWait(1);
    EXPECT_FALSE(f.view.isEditingComment());
    EXPECT_TRUE(f.saved.isEmpty());
}

} // namespace
} // namespace zv
