// The floating info panel: it opens only over its owner, beside the owner's right edge; equal
// snapshots draw nothing; the comment editor reports the teacher's typing and nothing else; a
// new owner or the close button closes it.
#include "Zervikon/MainWindow/ProjectInfoPanel.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace zv;

namespace ProjectInfoPanelTest {

InfoPanelSnapshot gradingSnapshot(const QUuid& student, const QString& comment, const QString& points)
{
    InfoPanelSnapshot s;
    s.title = "Zervikon";
    s.context = QString("Sem Bakker");
    s.studentComment = InfoPanelSnapshot::StudentComment{student, comment};
    s.sections = {{"score", "Score", {{"Beoordeelde punten", points}}, std::nullopt, true},
                  {"pointsByQuestion", "Punten per opgave", {{"Opgave 1", "2/3"}}, std::nullopt, false}};
    return s;
}

} // namespace ProjectInfoPanelTest

using ProjectInfoPanelTest::gradingSnapshot;

TEST(ProjectInfoPanel, OpensBesideItsOwnerAndReportsOnlyTheTeachersTyping)
{
    ProjectInfoPanel panel;
    QList<std::pair<QUuid, QString>> reports;
    const auto report = [&](const QUuid& id, const QString& text) { reports.append({id, text}); };
    const QUuid sem = QUuid::createUuid(), daan = QUuid::createUuid();

    // No owner: nothing opens.
    panel.toggle(gradingSnapshot(sem, "", "2/3"), WorkStep::marking, report);
    EXPECT_FALSE(panel.isOpen());
    EXPECT_FALSE(panel.window());

    QWidget owner;
    owner.setGeometry(100, 100, 1000, 700);
    owner.show();
    panel.attach(&owner);
    panel.toggle(gradingSnapshot(sem, "Netjes", "2/3"), WorkStep::marking, report);
    ASSERT_TRUE(panel.isOpen());
    QWidget* window = panel.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Info");
    EXPECT_EQ(window->size(), ProjectInfoPanel::defaultSize);
    EXPECT_EQ(window->frameGeometry().right(), owner.frameGeometry().right() - 18);
    EXPECT_EQ(window->frameGeometry().top(), owner.frameGeometry().top() + 64);
    QPlainTextEdit* editor = panel.commentEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toPlainText(), "Netjes");
    EXPECT_TRUE(reports.isEmpty());

    // An equal snapshot draws nothing; another one does.
    const int redraws = panel.redrawCount();
    panel.refresh(gradingSnapshot(sem, "Netjes", "2/3"));
    EXPECT_EQ(panel.redrawCount(), redraws);
    panel.refresh(gradingSnapshot(sem, "Netjes", "3/3"));
    EXPECT_EQ(panel.redrawCount(), redraws + 1);

    // Typing reports the whole text; a stored text the editor already holds leaves it alone.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, " werk");
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), std::make_pair(sem, QString("Netjes werk")));
    const qsizetype typed = reports.size();
    panel.refresh(gradingSnapshot(sem, "Netjes werk", "3/3"));
    EXPECT_EQ(editor->toPlainText(), "Netjes werk");
    EXPECT_EQ(reports.size(), typed);

    // Another student: the text is replaced without a report, and undo cannot reach back.
    panel.refresh(gradingSnapshot(daan, "Slordig", "1/3"));
    EXPECT_EQ(editor->toPlainText(), "Slordig");
    EXPECT_EQ(editor->textCursor().position(), 0);
    EXPECT_FALSE(editor->document()->isUndoAvailable());
    EXPECT_EQ(reports.size(), typed);

    // The close button closes; refreshes wait for the next opening, which keeps the place.
    window->move(window->pos() + QPoint(-40, 30));
    const QPoint moved = window->pos();
    window->close();
    EXPECT_FALSE(panel.isOpen());
    const int closedRedraws = panel.redrawCount();
    panel.refresh(gradingSnapshot(sem, "x", "0/3"));
    EXPECT_EQ(panel.redrawCount(), closedRedraws);
    panel.toggle(gradingSnapshot(sem, "", "0/3"), WorkStep::analysis, report);
    ASSERT_TRUE(panel.isOpen());
    EXPECT_EQ(panel.window()->pos(), moved);
    EXPECT_EQ(panel.workspaceStep(), WorkStep::analysis);

    // Another owner closes it.
    QWidget other;
    other.show();
    panel.attach(&other);
    EXPECT_FALSE(panel.isOpen());
    EXPECT_EQ(panel.owner(), &other);
}
