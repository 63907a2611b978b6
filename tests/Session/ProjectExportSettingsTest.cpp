/*
 * Checks which open project the export settings act on and what they write into it. A test opens
 * projects in a ProjectSession built on fake windows, documents and time, sets the fake window
 * state, and reads selection() after either a direct refresh() or a queued one run by the clock.
 * Edits made through a binding or setExamPaper land in the active project's document, where the
 * undo stack count shows whether a step was added.
 */
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/ProjectSessionWindowAnchor.h"
#include "tests/support/Fakes.h"
#include "tests/support/OpenProject.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

class ExportSettings : public ::testing::Test {
protected:
    // The session is handed the members declared above it. Being declared last, it is built after
    // them and destroyed before them, so the addresses it was given stay valid for its whole life.
    ExportSettings() : session(prefs.preferences, &docs.controller, &windows, &clock) {}
    ProjectExportSettings& settings() { return session.exportSettings(); }
    ScopedPreferences prefs;
    DocumentsFixture docs;
    FakeWindowSystem windows;
    ManualScheduler clock;
    ProjectSession session;
};

} // namespace

TEST_F(ExportSettings, TheActiveProjectFollowsKeyMainAndLastActive)
{
    OpenProject a(session, "/tmp/a.zervik", classProject());
    OpenProject b(session, "/tmp/b.zervik", classProject());
    QObject settingsWindow;
    windows.ordered = {&settingsWindow, &a.window, &b.window};
    windows.key = &settingsWindow;
    // The key window belongs to no project, so the main window decides: b is chosen although a
    // comes earlier in the ordered list.
    windows.main = &b.window;
    clock.runDue();
    ASSERT_TRUE(settings().selection());
    EXPECT_EQ(settings().selection()->title, "b");

    // Only the last active one counts when the main window is no project window.
    windows.main = &settingsWindow;
    settings().windowBecameActive(&a.window);
    clock.runDue();
    EXPECT_EQ(settings().selection()->title, "a");

    // A miniaturized window is skipped; with only miniaturized windows there is none.
    windows.miniaturized = {&a.window};
    settings().refresh();
    EXPECT_EQ(settings().selection()->title, "b");
    windows.miniaturized = {&a.window, &b.window};
    settings().refresh();
    EXPECT_FALSE(settings().selection());
}

TEST_F(ExportSettings, OnlyTheSelectedTabCounts)
{
    OpenProject a(session, "/tmp/a.zervik", classProject());
    OpenProject b(session, "", classProject());
    windows.ordered = {&a.window, &b.window};
    // Both windows share one tab group in which b is selected. Window a comes first in the order
    // but is passed over, and b, opened without a path, gets the untitled name.
    windows.selected[&a.window] = &b.window;
    windows.selected[&b.window] = &b.window;
    settings().refresh();
    EXPECT_EQ(settings().selection()->title, "Naamloos");
}

TEST_F(ExportSettings, BindingsWriteOnlyIntoTheProjectTheyWereMadeFor)
{
    OpenProject a(session, "/tmp/a.zervik", classProject());
    OpenProject b(session, "/tmp/b.zervik", classProject());
    windows.key = &a.window;
    settings().refresh();
    // The binding is made while a is active and stays tied to a. An option that was never set
    // reads as nullopt, not as false.
    auto footer = settings().binding(&ProjectExportOptions::footerVisible);
    EXPECT_EQ(footer.get(), std::nullopt);
    footer.set(true);
    EXPECT_EQ(a.document.project().exportOptions->footerVisible, true);
    EXPECT_EQ(a.document.undoStack().count(), 1);
    footer.set(true); // the same value: no write, no undo step
    EXPECT_EQ(a.document.undoStack().count(), 1);

    windows.key = &b.window;
    settings().refresh();
    // With b active, the write through a's binding is dropped: a keeps true and b gets no undo
    // step.
    footer.set(false);
    EXPECT_EQ(a.document.project().exportOptions->footerVisible, true);
    EXPECT_EQ(b.document.undoStack().count(), 0);
}

TEST_F(ExportSettings, ExamPaperAndListsOfTheActiveProject)
{
    Project p = classProject({"Anouk", "Bram"}, {});
    OpenProject a(session, "/tmp/a.zervik", p);
    windows.key = &a.window;
    settings().refresh();
    ProjectExamPaper paper;
    paper.originalPDF = QByteArray("%PDF-1");
    settings().setExamPaper(paper);
    settings().setExamPaper(paper);
    EXPECT_EQ(a.document.undoStack().count(), 1);
    EXPECT_EQ(a.document.project().examPaper, paper);

    // A list with nothing to offer is no value rather than an empty list. The students' list has
    // entries in roster order, blank names to fill in and an id of its own.
    EXPECT_FALSE(settings().assessmentList(ManualAssessmentEntryKind::questions));
    const auto students = settings().assessmentList(ManualAssessmentEntryKind::students);
    ASSERT_TRUE(students);
    EXPECT_EQ(students->name, "");
    EXPECT_EQ(students->designation, "");
    EXPECT_EQ(students->entries.size(), 2);
    EXPECT_EQ(students->entries[1].value, "Bram");
    EXPECT_FALSE(students->id.isNull());
}

TEST_F(ExportSettings, TenActivityReportsMakeOneRefresh)
{
    OpenProject a(session, "/tmp/a.zervik", classProject());
    windows.key = &a.window;
    // Runs what opening the project queued, so that the signal counted below can only come from
    // the ten reports.
    clock.runDue();
    int changes = 0;
    QObject::connect(&settings(), &ProjectExportSettings::selectionChanged, [&] { ++changes; });
    // Without a key window and with a hidden, the selection goes from a to none, which is the one
    // change expected.
    windows.key = nullptr;
    windows.hidden = {&a.window};
    for (int i = 0; i < 10; ++i)
        settings().scheduleRefresh();
    EXPECT_EQ(clock.pendingCount(), 1);
    clock.runDue();
    EXPECT_EQ(changes, 1);
}
