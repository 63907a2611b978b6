// The linking values a document keeps per revision (sheets, sets, groups, each student's ordered
// pages and question ranges) against the same values worked out afresh, through a series of
// writes that each touch one of their inputs, and what a change leaves alone.
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/PageAnalyses.h"
#include "tests/support/ProjectBuilder.h"

#include <QUndoStack>
#include <functional>
#include <gtest/gtest.h>

namespace zv {
namespace DerivedLinkingValuesTest {

MarkingDocument documentOf(const Project& project)
{
    MarkingDocument d;
    d.project = project;
    return d;
}

void write(ProjectDocument& document, const std::function<void(Project&)>& edit)
{
    MarkingDocument copy = document.value();
    edit(copy.project);
    document.write(copy);
}

// Every value of the document's store equals the one worked out from the project now.
void expectFresh(const ProjectDocument& document)
{
    const Project& now = document.project();
    const ProjectDerivedData& derived = document.derived();
    const LinkingValues& linking = derived.linking();
    EXPECT_EQ(derived.linkingSheets(), BookletSupport::linkingSheets(now));
    EXPECT_EQ(derived.orderedLinkingSets(), ManualLinkingSets::orderedSets(now));
    EXPECT_EQ(derived.linkingGroups(), ManualLinkingSets::groups(now));
    for (const Student& s : now.students) {
        const QList<PageRef> ordered = linkingOrderedPages(now, s);
        EXPECT_EQ(linking.orderedPages(s), ordered) << s.name.toStdString();
        EXPECT_EQ(linking.ranges(s), studentQuestionPlacement(now, s, ordered).ranges()) << s.name.toStdString();
        // Fewer pages is another placement; asking for the ordered pages again keeps those.
        const QList<PageRef> fewer = s.pages.mid(1);
        EXPECT_EQ(linking.ranges(s, fewer), studentQuestionPlacement(now, s, fewer).ranges()) << s.name.toStdString();
        linking.ranges(s);
    }
    EXPECT_EQ(derived.questionRanges(), projectQuestionRanges(now));
}

TEST(DerivedLinkingValues, FollowEveryInputThroughTheDocument)
{
    const Project start = test::placementClass(3, 6, 9);
    ProjectDocument document(documentOf(start));
    const PageRef first = start.students[0].pages[0], second = start.students[0].pages[1];
    const PageRef last = start.students[2].pages.last();
    expectFresh(document);

    struct Change {
        const char* what;
        std::function<void(Project&)> apply;
    };
    const Change changes[] = {
        {"a page that continues the one before", [&](Project& p) { p.ocr[second].text = QStringLiteral("Vervolg vraag 1"); }},
        {"a removed page", [](Project& p) { p.scans[0].removedPageIndices = QSet<qint64>{8}; }},
        {"an ungrouped page", [&](Project& p) { p.ungroupedLinkingPages = QSet<PageRef>{second}; }},
        {"manual sets", [&](Project& p) { p.manualLinkingSets = QList<QList<PageRef>>{{first, last}}; }},
        {"the set order", [&](Project& p) { p.linkingSetOrder = QList<PageRef>{second, first}; }},
        {"the page order", [&](Project& p) { p.linkingPageOrder = QList<PageRef>{last, first}; }},
        {"a link", [](Project& p) { p.students[0].questionPages.remove(p.questions[0].number); }},
        {"an anchor", [](Project& p) { p.students[1].questionAnchors.reset(); }},
        {"missing work",
         [](Project& p) {
             p.students[1].notAttempted = QSet<QString>{p.questions[2].number};
             p.students[1].missingWorkQuestions = QSet<QString>{p.questions[2].number};
         }},
        {"an override",
         [](Project& p) {
             QuestionBoundaryOverride o;
             o.parts = QList<ScanFragment>{{p.students[2].pages[0], QRectF(0, 0.5, 1, 0.1)}};
             p.students[2].questionBoundaryOverrides =
                 QMap<QString, QuestionBoundaryOverride>{{p.questions[4].number, o}};
         }},
        {"an analysis's anchors", [](Project& p) { p.ocr[p.students[1].pages[0]].recognizedQuestionAnchors.reset(); }},
        {"a suppression",
         [](Project& p) {
             p.suppressedStudentQuestionPages =
                 QMap<PageRef, QSet<QString>>{{p.students[2].pages[1], {p.questions[5].number}}};
         }},
        {"the questions", [](Project& p) { p.questions.removeLast(); }},
        {"the roster order", [](Project& p) { p.students.swapItemsAt(0, 2); }},
        {"a student's pages", [](Project& p) { p.students[1].pages.removeLast(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        write(document, c.apply);
        expectFresh(document);
    }
    // Back through the undo steps, each a change of its own.
    for (int i = 0; i < 4; ++i) {
        document.undoStack().undo();
        expectFresh(document);
    }
}

TEST(DerivedLinkingValues, KeepWhatAChangeLeavesAlone)
{
    ProjectDocument document(documentOf(test::placementClass(4, 8, 8)));
    const ProjectDerivedData& derived = document.derived();
    const LinkingValues& linking = derived.linking();
    // What a redraw asks: every student's ranges and the class's.
    const auto redraw = [&] {
        for (const Student& s : document.project().students)
            linking.ranges(s);
        EXPECT_EQ(derived.questionRanges(), projectQuestionRanges(document.project()));
    };
    redraw();
    const quint64 settled = linking.computations();
    redraw();
    EXPECT_EQ(linking.computations(), settled);

    // The window frame is no input; a new score orders and places its student again (its pages
    // and ranges), no one else.
    write(document, [](Project& p) { p.windowFrame = QRectF(10, 10, 900, 700); });
    redraw();
    EXPECT_EQ(linking.computations(), settled);
    write(document, [](Project& p) { p.students[1].scores.insert(p.questions[0].number, 2); });
    redraw();
    EXPECT_EQ(linking.computations(), settled + 2);

    // An edited copy of a student is placed as it is, and leaves the kept ranges alone.
    const Project& now = document.project();
    Student copy = now.students[0];
    copy.questionPages.clear();
    const StudentQuestionRanges edited = linking.ranges(copy);
    EXPECT_EQ(edited, studentQuestionPlacement(now, copy, linkingOrderedPages(now, copy)).ranges());
    const quint64 before = linking.computations();
    EXPECT_NE(linking.ranges(now.students[0]), edited);
    EXPECT_EQ(linking.ranges(now.students[0]), studentQuestionPlacement(now, now.students[0], linkingOrderedPages(now, now.students[0])).ranges());
    EXPECT_EQ(linking.computations(), before);
}

} // namespace DerivedLinkingValuesTest
} // namespace zv
