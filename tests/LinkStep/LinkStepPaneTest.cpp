/*
 * Drives the link step pane through a test harness and checks what a user action leaves behind:
 * the stored project, the window state, and the rows and dots in the question list. A test builds
 * a class, gives its project to the harness, selects or drops through the pane, and then reads
 * h.document, h.state and the list. The harness keeps running records of writes, sounds,
 * confirmations and imports, so tests compare them with a count saved earlier or clear them first.
 * A value set by hand in h.state reaches the list only after h.pane->refresh(). Rows can be
 * rebuilt by a write or refresh, so the helpers look them up by heading and label or by key
 * instead of holding on to them.
 */
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/LinkStepHarness.h"

#include <QMenu>
#include <QTest>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;

namespace LinkStepPaneTest {

// The row `label` below the heading `heading`; none when the list does not show it.
const LinkListRow* rowItem(const LinkStepListView* list, const QString& heading, const QString& label)
{
    // Starts false so that question rows above the first matching heading are skipped.
    bool inSection = false;
    for (const LinkListRow& row : list->rows()) {
        // Both heading kinds overwrite the flag, so a section ends where the next heading begins.
        // This matters because one label occurs in several sections: when "Opgave 2a" is wanted
        // for a pupil, the row under "Toetsopgaven" is passed over with the flag false, and the
        // match comes only after the pupil's own heading has set it.
        if (row.kind == LinkListRow::Kind::heading || row.kind == LinkListRow::Kind::studentHeading)
            inSection = row.title == heading;
        else if (inSection && row.kind == LinkListRow::Kind::question && row.title == label)
            return &row;
    }
    return nullptr;
}

// The status label of that row's dot; empty without a dot.
QString statusOf(const LinkStepListView* list, const QString& heading, const QString& label)
{
    // A missing row and a row without a dot both give an empty string. A caller that has to tell
    // them apart asserts on rowItem first.
    const LinkListRow* row = rowItem(list, heading, label);
    return row && row->dot ? defaultLabel(*row->dot) : QString();
}

} // namespace LinkStepPaneTest

using namespace LinkStepPaneTest;

// Four drops run one after another on the same harness, so later passes also work on a project
// that already holds links.
TEST(LinkStepPane, DroppingQuestionsOntoTheScanLinksThem)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const Student* sem = klas.pupil(name);
    // klas is const, so sem keeps describing the pupil as he was before any drop. The stored
    // version is looked up separately after each drop.
    ASSERT_TRUE(sem);
    const QUuid id = sem->id;
    test::LinkStepHarness h(klas.project);
    h.pane->resize(1200, 800);
    h.pane->select(StudentQuestionRow{id, "1"});
    EXPECT_EQ(h.state.studentID, id);
    // Compared as sets because the order in which the pane shows the pages does not matter here.
    EXPECT_EQ(QSet<PageRef>(h.pane->shownPages().cbegin(), h.pane->shownPages().cend()),
              QSet<PageRef>(sem->pages.cbegin(), sem->pages.cend()));

    const QStringList linked{"1", "2a", "2b", "3"};
    for (const QString& label : linked) {
        const auto answer = klas.answers.value(name).value(label);
        const int before = h.writes;
        // The drop point is the middle of the known answer, which lets the checks below demand
        // that the resulting frame contains this same point.
        ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(id, label), answer.page, answer.rect.center()))
            << label.toStdString();
        EXPECT_EQ(h.writes, before + 1) << "one write per drop";
        // A drop also moves the selection: the test selected only question "1", yet the state
        // follows to "2a", "2b" and "3".
        EXPECT_EQ(h.state.questionNumber, label);

        // Looked up again in each pass, because the drop has just written the project and an
        // earlier reference would not show the new link.
        const Student& stored = *std::find_if(h.document.project().students.cbegin(),
                                              h.document.project().students.cend(),
                                              [&](const Student& s) { return s.id == id; });
        EXPECT_EQ(stored.questionPages.value(label), answer.page);
        // The anchors are optional as a whole, so their presence is tested before the label is
        // looked up in them.
        ASSERT_TRUE(stored.questionAnchors && stored.questionAnchors->contains(label));
        // Derives the frame from the stored pupil and the shown pages. This proves that the link
        // can be read back as a frame, which the stored page number alone would not show.
        const auto range = studentQuestionPlacement(h.document.project(), stored, h.pane->shownPages()).linkedRange(label);
        ASSERT_TRUE(range) << label.toStdString();
        // A proposal would also give a range here; only this flag tells a stored link from a
        // suggestion.
        EXPECT_FALSE(range->proposed);
        ASSERT_EQ(range->parts.size(), 1);
        EXPECT_EQ(range->parts[0].page, answer.page);
        EXPECT_TRUE(range->parts[0].bounds.contains(answer.rect.center()));
        // The anchor is the recognised label when it lies in the part, else the part's corner.
        const QRectF anchor = stored.questionAnchors->value(label);
        // Which branch applies depends on where the frame ended up, so the test accepts both
        // outcomes but ties each one to its own rule for the anchor.
        if (range->parts[0].bounds.intersects(answer.label))
            EXPECT_TRUE(anchor.intersects(answer.label)) << label.toStdString();
        else
            EXPECT_EQ(anchor.topLeft(), range->parts[0].bounds.topLeft()) << label.toStdString();
    }
    // Comparing the whole list pins the number as well as the kind: four drops give exactly four
    // markPlaced cues and nothing in between.
    EXPECT_EQ(h.sounds, QList<GradingSoundCue>(linked.size(), GradingSoundCue::markPlaced));

    // The list shows the linked questions green and the rest not linked.
    for (const Question& q : h.document.project().questions) {
        // Without this check a missing row would pass as not linked, since statusOf returns an
        // empty string for it.
        ASSERT_TRUE(rowItem(h.pane->questionList(), name, q.displayLabel())) << q.number.toStdString();
        // Comparing two booleans tests both directions at once. For "1" both sides must be true;
        // for a question outside the linked list both must be false, so a stray green dot fails as
        // well.
        EXPECT_EQ(statusOf(h.pane->questionList(), name, q.displayLabel()) == QStringLiteral("Gekoppeld"),
                  linked.contains(q.number))
            << q.number.toStdString();
    }

    // A question of this pupil dropped on another pupil's page changes nothing.
    const Student* zoe = klas.pupil(QStringLiteral("Zoë van den Berg"));
    ASSERT_TRUE(zoe);
    const int before = h.writes;
    // The point is the middle of the page and so a valid place to drop. What is wrong is the page,
    // which belongs to the other pupil.
    EXPECT_FALSE(h.pane->drop(AssignmentDragItem::studentQuestion(id, "4a"), zoe->pages.first(), {0.5, 0.5}));
    EXPECT_EQ(h.writes, before);
}

// Compares the scroll position before and after a drop, with the same row selected throughout.
TEST(LinkStepPane, TheRebuiltListKeepsItsScrollWithTheCurrentRowInSight)
{
    const test::LinkStepClass klas = test::linkStepClass();
    test::LinkStepHarness h(klas.project);
    // Shown in a low window: a question of the second pupil is scrolled into sight.
    h.pane->resize(700, 300);
    h.pane->show();
    // Scroll values and row rectangles depend on a real layout, so the window has to be on screen
    // before they are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.pane.get()));
    LinkStepListView* list = h.pane->questionList();
    // Guards the index 1 used on the next line.
    ASSERT_GE(h.document.project().students.size(), 2);
    // This reference points into the document that the drop below writes, so after the drop the
    // test goes on with row and no longer uses second.
    const Student& second = h.document.project().students[1];
    const StudentQuestionRow row{second.id, "3"};
    h.pane->select(row);
    // Scrolling to the row takes time. Reading the scroll bar before it has finished would catch a
    // position halfway, so the test waits up to two seconds for it to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->selectionReveal()->isRunning(); }, 2000));
    const int i = list->indexOfKey(LinkStepListRows::key(row));
    ASSERT_GE(i, 0);
    const int scrolled = list->verticalScrollBar()->value();
    // The position must be above zero for the later comparison to mean anything: at zero, a list
    // that jumped back to the top would pass too.
    ASSERT_GT(scrolled, 0) << list->viewport()->height();
    // The whole row rectangle must lie inside the viewport; a row cut off at the edge fails.
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->model()->index(i, 0))));

    // A link rebuilds the rows: the list stays where it was, the current row in sight.
    const auto answer = klas.answers.value(second.name).value("3");
    ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(second.id, "3"), answer.page, answer.rect.center()));
    // The rebuild may start another reveal, so the position is again read only once that has come
    // to rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->selectionReveal()->isRunning(); }, 2000));
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    // Row numbers may change in a rebuild, so the index is found again from the key instead of
    // reusing i.
    const int j = list->indexOfKey(LinkStepListRows::key(row));
    ASSERT_GE(j, 0);
    EXPECT_TRUE(list->row(j)->selected);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->model()->index(j, 0))));
}

// Goes through the refusals first and the successful removal last, so the link made by the single
// drop is there for all of them.
TEST(LinkStepPane, BreakingAStudentsLinksConfirmsAndChecksAgain)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    test::LinkStepHarness h(klas.project);
    const auto answer = klas.answers.value(name).value("1");
    // No selection comes before this drop: the drag item itself names the pupil and the question.
    ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(id, "1"), answer.page, answer.firstLine.center()));
    // The student's heading menu, as the list opens it.
    const auto menuItem = [&] {
        // The refresh and the new lookup make each call describe the present state, so the same
        // lambda can be used before and after recognizing changes. With an empty menu, value(0)
        // gives a default item instead of reading past the end.
        h.pane->refresh();
        const int i = h.pane->questionList()->indexOfKey(LinkStepListRows::studentKey(id));
        return h.pane->rowMenuItems(*h.pane->questionList()->row(i)).value(0);
    };
    EXPECT_EQ(menuItem().title, QStringLiteral("Koppelingen verbreken"));
    EXPECT_TRUE(menuItem().enabled);
    h.recognizing = true;
    EXPECT_FALSE(menuItem().enabled);
    EXPECT_EQ(menuItem().help, QStringLiteral("Wacht tot de herkenning klaar is."));
    // A disabled menu item is not the only guard: calling the removal directly is refused as well.
    EXPECT_FALSE(h.pane->breakStudentQuestionLinks(id));
    h.recognizing = false;

    // Saved after the drop, so the two refusals that follow must leave this count as it is.
    const int writes = h.writes;
    // Stands for a user who cancels the question.
    h.confirm = [] { return false; };
    EXPECT_FALSE(h.pane->breakStudentQuestionLinks(id));
    // A run that starts while the alert is open stops the removal.
    h.confirm = [&] {
        // Recognition is off when the call begins, so the pane gets as far as asking. The answer
        // is then yes, but recognition has started meanwhile, and only a second check after the
        // answer can still stop the removal.
        h.recognizing = true;
        return true;
    };
    EXPECT_FALSE(h.pane->breakStudentQuestionLinks(id));
    // Must be reset, or the removal below would be refused for the wrong reason.
    h.recognizing = false;
    EXPECT_EQ(h.writes, writes);

    // With no confirm function set the harness lets the question through, as the successful call
    // below shows, and the text is still recorded in confirmations.
    h.confirm = {};
    EXPECT_TRUE(h.pane->breakStudentQuestionLinks(id));
    EXPECT_EQ(h.writes, writes + 1);
    EXPECT_EQ(h.confirmations.last(),
              QStringLiteral("De opgavekaders, voorstellen en markeringen ‘Niet gemaakt’ van deze leerling worden gewist."));
    // Disabled again, but for another reason than during recognition; the help text has to tell
    // the two apart.
    EXPECT_FALSE(menuItem().enabled);
    EXPECT_EQ(menuItem().help, QStringLiteral("Er is geen koppeling om te verbreken."));
    EXPECT_NE(statusOf(h.pane->questionList(), name, "Opgave 1"), QStringLiteral("Gekoppeld"));
}

TEST(LinkStepPane, AReferenceFrameIsStoredOnceOrRefused)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.questions.isEmpty());
    test::LinkStepHarness h(klas.project);
    const Question first = klas.project.questions.first();
    // A page beyond the document and a frame wholly outside its page are refused without a write.
    EXPECT_FALSE(h.pane->setReferenceLink(7, first.id, InputKind::exercise, {{7, QRectF(0.1, 0.2, 0.8, 0.1)}},
                                          GradingSoundCue::markPlaced));
    // The frame begins at x 1.2 on a page that runs from 0 to 1, so none of it falls on the page.
    // In the call above the frame itself fits and only page 7 is out of range, which keeps the two
    // refusals apart.
    EXPECT_FALSE(h.pane->setReferenceLink(0, first.id, InputKind::exercise, {{0, QRectF(1.2, 0.2, 0.8, 0.1)}},
                                          GradingSoundCue::markPlaced));
    EXPECT_EQ(h.writes, 0);
    ASSERT_TRUE(h.pane->setReferenceLink(0, first.id, InputKind::exercise, {{0, QRectF(0.1, 0.22, 0.8, 0.05)}},
                                         GradingSoundCue::markPlaced));
    EXPECT_EQ(h.writes, 1);
    // The page is stored as an index that starts at zero, so 0 is a real page and not a sign of
    // "no page".
    EXPECT_EQ(h.document.project().questions.first().exercisePage, 0);
    EXPECT_EQ(statusOf(h.pane->questionList(), QStringLiteral("Toetsopgaven"), first.displayLabel()),
              QStringLiteral("Gekoppeld"));
    // A list with one cue also shows that the two refused calls made no sound.
    EXPECT_EQ(h.sounds, QList<GradingSoundCue>{GradingSoundCue::markPlaced});
}

// Puts the result of a recognition into the window state by hand, so no recognition has to run.
TEST(LinkStepPane, AcceptingARecognisedReferenceFrameStoresIt)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.questions.isEmpty());
    test::LinkStepHarness h(klas.project);
    EXPECT_FALSE(h.pane->acceptProposal()) << "nothing selected";
    // These values work together: the document kind and question say what is selected, the
    // completed request marks the exercise as recognised for this project, and the section gives
    // the frame to propose.
    h.state.assignmentReference = InputKind::exercise;
    h.state.questionNumber = QString("2a");
    h.state.completedReferenceRequests.insert(InputKind::exercise,
                                              WindowLookups::referenceRequest(klas.project, InputKind::exercise));
    h.state.exerciseSections.insert("2a", {ReferenceLocation{0, QRectF(0.1, 0.31, 0.8, 0.03)}});
    // The state was changed behind the pane's back, so the list shows the proposal only after this
    // call.
    h.pane->refresh();
    EXPECT_EQ(statusOf(h.pane->questionList(), QStringLiteral("Toetsopgaven"), "Opgave 2a"),
              QStringLiteral("Voorstel"));
    ASSERT_TRUE(h.pane->acceptProposal());
    EXPECT_EQ(h.writes, 1);
    // Relies on "2a" being the second question of the class, the same one that was selected above.
    const Question& stored = h.document.project().questions[1];
    EXPECT_EQ(stored.exercisePage, 0);
    // Worked out again from the written project, so it shows that the frame now counts as a stored
    // link and no longer as a proposal.
    const auto placement =
        WindowLookups::referencePlacement(h.document.project(), h.state, stored, InputKind::exercise, 2);
    ASSERT_TRUE(placement);
    EXPECT_FALSE(placement->proposed);
    EXPECT_EQ(statusOf(h.pane->questionList(), QStringLiteral("Toetsopgaven"), "Opgave 2a"),
              QStringLiteral("Gekoppeld"));
    // Accepting twice is harmless: the second call finds no proposal, returns false and leaves the
    // write count at one.
    EXPECT_FALSE(h.pane->acceptProposal()) << "nothing left to accept";
    EXPECT_EQ(h.writes, 1);
}

// Walks one harness through three situations: no pupil selected, a pupil without a test, and a
// pupil with pages.
TEST(LinkStepPane, ScanPaneEmptyStates)
{
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    Student missing = Student::create(QStringLiteral("Noor Afwezig"));
    missing.assignmentStatus = StudentAssignmentStatus::missing;
    // The pupil has to be added before the harness is built, because the harness takes the project
    // in its constructor.
    klas.project.students.append(missing);
    test::LinkStepHarness h(klas.project);

    // No scan page: the import screen, refused with the reason while imports are blocked.
    h.importBlock = QStringLiteral("Wacht tot de herkenning klaar is voordat je bestanden importeert.");
    h.pane->refresh();
    // The same placeholder widget serves both empty states, so this pointer is kept and compared
    // with the shown area to the end of the test.
    LinkStepPlaceholder* screen = h.pane->scanPlaceholder();
    ASSERT_EQ(h.pane->shownScanArea(), screen);
    EXPECT_EQ(screen->title(), QStringLiteral("Geen scanpagina"));
    EXPECT_EQ(screen->description(), QStringLiteral("Importeer leerlingwerk"));
    EXPECT_FALSE(screen->isEnabled());
    EXPECT_EQ(screen->toolTip(), *h.importBlock);
    h.importBlock.reset();
    h.pane->refresh();
    // Asserted because a click on a disabled button does nothing, and the missing import would
    // then be hard to explain.
    ASSERT_TRUE(screen->isEnabled());
    screen->click();
    EXPECT_EQ(h.imports, QList<InputKind>{InputKind::scan});
    EXPECT_EQ(h.pane->headingTitle(), QStringLiteral("Geen leerling"));

    // A pupil marked missing: "Toets ontbreekt" with the way back to the assign step.
    h.pane->select(StudentQuestionRow{missing.id, "1"});
    ASSERT_EQ(h.pane->shownScanArea(), screen);
    EXPECT_EQ(screen->title(), QStringLiteral("Toets ontbreekt"));
    EXPECT_EQ(screen->description(), QStringLiteral("Wijs in Toewijzen een scanpagina toe aan deze leerling."));
    // In this state only the action button leads on; the screen itself no longer acts as an import
    // button.
    EXPECT_FALSE(screen->isClickable());
    EXPECT_EQ(h.pane->headingTitle(), QStringLiteral("Noor Afwezig"));
    // isVisibleTo asks whether the button would show if its parent did, so the answer does not
    // depend on the window being on screen.
    ASSERT_TRUE(screen->actionButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->actionButton()->text(), QStringLiteral("Naar Toewijzen"));
    screen->actionButton()->click();
    EXPECT_EQ(h.stepRequests, QList<WorkStep>{WorkStep::assignment});
    // The one import is still the click made earlier in this test.
    EXPECT_TRUE(h.imports.size() == 1) << "the note is no import button";

    // A pupil with pages shows the scan.
    h.pane->select(StudentQuestionRow{klas.pupil(QStringLiteral("Sem Bakker"))->id, "1"});
    EXPECT_NE(h.pane->shownScanArea(), screen);
}

TEST(LinkStepPane, ReferencePanesFollowTheTabsAndShowPlaceholders)
{
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_TRUE(klas.project.solution);
    // Leaves the solution in place, so one half of the comparison shows a document and the other
    // half its placeholder.
    klas.project.exercise.reset();
    test::LinkStepHarness h(klas.project);
    h.state.linkingPDFSplit = true;
    h.state.referenceTab = ReferenceTab::both;
    h.pane->refresh();
    LinkStepReferenceView* view = h.pane->comparisonView();
    ASSERT_TRUE(view->isVisibleTo(h.pane.get()));
    EXPECT_TRUE(view->pane(InputKind::solution)->showsDocument());
    LinkStepDocumentPane* exercise = view->pane(InputKind::exercise);
    ASSERT_FALSE(exercise->showsDocument());
    EXPECT_EQ(exercise->placeholder()->title(), QStringLiteral("Geen toets"));
    EXPECT_EQ(exercise->placeholder()->description(), QStringLiteral("Importeer toetsopgaven"));
    // One of the two panes has a document, which is enough for the actions. Once the empty
    // exercise pane stands alone below, the button is disabled.
    EXPECT_TRUE(view->actionsButton()->isEnabled());
    // The state has no fraction of its own yet, so the view divides the space in half.
    EXPECT_DOUBLE_EQ(view->splitFraction(), 0.5);
    h.state.referenceSplitFraction = 0.3;
    h.pane->refresh();
    EXPECT_DOUBLE_EQ(view->splitFraction(), 0.3) << "\"Beide\" opens at the window's fraction";
    exercise->placeholder()->click();
    EXPECT_EQ(h.imports, QList<InputKind>{InputKind::exercise});

    // The tab on "Toets" alone, without an exercise: nothing to fit.
    Q_EMIT view->tabs()->picked(1);
    // Index 1 is the tab for the exercise. No refresh follows the emitted signal, so the signal
    // alone has to update both the state and the view.
    EXPECT_EQ(h.state.referenceTab, ReferenceTab::exercise);
    EXPECT_FALSE(view->pane(InputKind::solution)->isVisibleTo(view));
    EXPECT_FALSE(view->actionsButton()->isEnabled());
    const QList<ActionMenuItem> items = view->actionsButton()->items();
    // Asserted before indexing; the items exist even while the button is disabled, and their help
    // gives the reason.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("Passend maken"));
    EXPECT_EQ(items[0].help, QStringLiteral("Selecteer eerst een pagina."));

    // A document chosen in the list takes the scan's place and the comparison goes.
    h.pane->showDocument(InputKind::solution);
    // The same widget must be in the scan's place, not merely one with the same content.
    EXPECT_EQ(h.pane->shownScanArea(), h.pane->documentPane(InputKind::solution));
    EXPECT_FALSE(view->isVisibleTo(h.pane.get()));
    EXPECT_EQ(h.pane->headingTitle(), QStringLiteral("Correctiemodel"));
}

// A canvas carries callbacks that may be called after the pane has moved on. The test keeps one
// from an earlier selection and calls it late.
TEST(LinkStepPane, CallbacksOfAnEarlierRenderChangeNothing)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    test::LinkStepHarness h(klas.project);
    h.pane->select(StudentQuestionRow{id, "1"});
    const auto answer = klas.answers.value(name).value("1");
    ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(id, "1"), answer.page, answer.firstLine.center()));
    h.pane->select(StudentQuestionRow{id, "1"});
    // Declared by value, so this canvas and its callbacks stay usable after the pane has rendered
    // again.
    const ScanCanvas old = h.pane->shownCanvas();
    // Calling an empty function object would throw, so the callback is checked before it is used.
    ASSERT_TRUE(old.callbacks.onRemoveGuide);
    ASSERT_TRUE(old.questionRange);

    // Another question selected: the old render's removal does nothing.
    h.pane->select(StudentQuestionRow{id, "2a"});
    const int writes = h.writes;
    // The link still exists and the page is right, so the refusal can only come from the canvas
    // being out of date.
    EXPECT_FALSE(old.callbacks.onRemoveGuide(answer.page, 0, std::nullopt));
    EXPECT_EQ(h.writes, writes);

    // The current render's removal takes the frame away and sounds.
    h.pane->select(StudentQuestionRow{id, "1"});
    // Question "1" is selected again, as it was for the old canvas, but the test takes a new one:
    // its callbacks belong to the render now shown.
    const ScanCanvas current = h.pane->shownCanvas();
    ASSERT_TRUE(current.questionRange);
    EXPECT_TRUE(current.callbacks.onRemoveGuide(current.questionRange->parts[0].page, 0, std::nullopt));
    // One more than the count saved before the old callback ran, so this also confirms that the
    // old one wrote nothing.
    EXPECT_EQ(h.writes, writes + 1);
    EXPECT_EQ(h.sounds.last(), GradingSoundCue::markRemoved);
    EXPECT_NE(statusOf(h.pane->questionList(), name, "Opgave 1"), QStringLiteral("Gekoppeld"));
}

// Question "1" covers a linked answer and "2a" a scored one, since marking them as not made has
// different side effects.
TEST(LinkStepPane, MarkingNotMadeAndClearingTheMarkFromTheActionsMenu)
{
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    // The score is set before the harness takes the project, so it is already there when "2a" is
    // marked and the question about losing it has something to ask about.
    for (Student& s : klas.project.students)
        if (s.id == id)
            s.scores.insert("2a", 2);
    test::LinkStepHarness h(klas.project);
    const auto answer = klas.answers.value(name).value("1");
    h.pane->select(StudentQuestionRow{id, "1"});
    ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(id, "1"), answer.page, answer.firstLine.center()));
    // Builds the menu anew on each call and returns a copy of the item, so the result reflects the
    // last action and can be performed at once. When no title starts with the prefix, a default
    // item comes back and the title checks fail.
    const auto item = [&](const QString& prefix) {
        for (const ActionMenuItem& i : h.pane->actionsButton()->items())
            if (i.title.startsWith(prefix))
                return i;
        return ActionMenuItem{};
    };
    EXPECT_EQ(item("Verbreek").title, QStringLiteral("Verbreek opgavekoppeling"));
    ASSERT_TRUE(item("Niet gemaakt").enabled);
    // Drops the cue of the link made above, so the exact comparison below sees only what the
    // marking does.
    h.sounds.clear();
    item("Niet gemaakt").perform();
    EXPECT_EQ(statusOf(h.pane->questionList(), name, "Opgave 1"), QStringLiteral("Niet gemaakt"));
    EXPECT_EQ(h.sounds, QList<GradingSoundCue>{GradingSoundCue::markRemoved}) << "a linked question lost its frame";
    EXPECT_EQ(item("Wis").title, QStringLiteral("Wis markering ‘Niet gemaakt’"));
    // Marking twice is not offered: the item stays in the menu, disabled, with the reason in its
    // help.
    EXPECT_FALSE(item("Niet gemaakt").enabled);
    EXPECT_EQ(item("Niet gemaakt").help, QStringLiteral("Deze opgave is al als niet gemaakt gemarkeerd."));
    item("Wis").perform();
    // Still the one cue from the marking, so clearing added none.
    EXPECT_EQ(h.sounds.size(), 1) << "clearing the mark is silent";

    // A scored answer asks first; "Annuleer" keeps the score.
    h.pane->select(StudentQuestionRow{id, "2a"});
    // Counted after the selection, so the cancelled marking has to leave it unchanged and the
    // confirmed one has to add exactly one.
    const int writes = h.writes;
    h.confirm = [] { return false; };
    item("Niet gemaakt").perform();
    EXPECT_EQ(h.confirmations.last(), QStringLiteral("Opgave markeren als niet gemaakt?"));
    EXPECT_EQ(h.writes, writes);
    h.confirm = {};
    item("Niet gemaakt").perform();
    EXPECT_EQ(h.writes, writes + 1);
    EXPECT_EQ(statusOf(h.pane->questionList(), name, "Opgave 2a"), QStringLiteral("Niet gemaakt"));
}

namespace LinkStepPaneTest {

// The student sections the list shows, with their question labels.
QMap<QString, QStringList> studentSections(const LinkStepListView* list)
{
    QMap<QString, QStringList> sections;
    QString current;
    // A document heading clears current, which makes the questions below it fall through. A pupil
    // heading both sets current and creates its entry, so a pupil without visible questions
    // appears with an empty list instead of being left out.
    for (const LinkListRow& row : list->rows()) {
        if (row.kind == LinkListRow::Kind::heading)
            current.clear();
        else if (row.kind == LinkListRow::Kind::studentHeading)
            sections[current = row.title];
        else if (row.kind == LinkListRow::Kind::question && !current.isEmpty())
            sections[current].append(row.title);
    }
    return sections;
}

// Gives the first selected row, or null when the selection is filtered away; the tests use that
// null as proof that nothing shows as selected.
const LinkListRow* selectedRow(const LinkStepListView* list)
{
    for (const LinkListRow& row : list->rows())
        if (row.selected)
            return &row;
    return nullptr;
}

// ASSERT macros need a function that returns void and leave only that function. After a failure
// here the calling test runs on, and its own checks then report the missing selection.
void click(LinkStepListView* list, const QString& key)
{
    const QRect rect = list->revealedRect(key);
    ASSERT_FALSE(rect.isEmpty()) << key.toStdString();
    // Item views receive their mouse events on the viewport, so the click goes there and not to
    // the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace LinkStepPaneTest

TEST(LinkStepSidebar, TheSortMenuOffersTheOrdersAndTheOpenLinksFilter)
{
    const test::LinkStepClass klas = test::linkStepClass();
    test::LinkStepHarness h(klas.project);
    // These items are performed later on, while their on or off state is read from a new call to
    // sortMenuItems, because a list already fetched does not change.
    QList<ActionMenuItem> items = h.pane->sortMenuItems();
    QStringList titles;
    for (const ActionMenuItem& i : items)
        titles << i.title;
    // Fixes the order that the indices 2 and 3 below depend on. The extra parentheses keep the
    // macro from splitting the braced list at its commas.
    EXPECT_EQ(titles, (QStringList{"Excel-volgorde", "Voornaam", "Achternaam", "Alleen oranje en rode opgaven"}));
    EXPECT_TRUE(items[3].startsNewGroup);
    ASSERT_TRUE(items[3].enabled) << "questions are still open";
    // An enabled item carries no help text at all; the text appears only together with a reason
    // for being disabled.
    EXPECT_FALSE(items[3].help);

    items[2].perform();
    EXPECT_EQ(h.state.assignmentStudentSort, StudentSort::surname);
    EXPECT_EQ(h.pane->sortMenuItems()[2].state, ActionMenuItemState::on);

    // The filter keeps only orange and red rows: nothing is known yet, so no row is left.
    items[3].perform();
    EXPECT_TRUE(h.state.linkingIssuesOnly);
    EXPECT_EQ(h.pane->sortMenuItems()[3].state, ActionMenuItemState::on);
    // The dot is optional, and comparing an empty one with a status gives false, so a question row
    // without a dot would fail here too.
    for (const LinkListRow& row : h.pane->questionList()->rows())
        if (row.kind == LinkListRow::Kind::question)
            EXPECT_TRUE(row.dot == LinkStatus::proposed || row.dot == LinkStatus::unresolved) << row.key.toStdString();

    // Without questions there is nothing to link: the filter is off and cannot be switched on.
    Project empty = klas.project;
    empty.questions.clear();
    // The whole document value is taken, given the new project and written back, so the change
    // goes through write like a real edit.
    MarkingDocument value = h.document.value();
    value.project = empty;
    h.document.write(value, QStringLiteral("Opgaven gewist"));
    h.pane->refresh();
    EXPECT_FALSE(h.state.linkingIssuesOnly) << "a finished step switches the filter off";
    items = h.pane->sortMenuItems();
    EXPECT_FALSE(items[3].enabled);
    EXPECT_EQ(items[3].help, QStringLiteral("Er zijn geen openstaande koppelingen."));
    EXPECT_EQ(items[3].state, ActionMenuItemState::off);
    // Setting the flag by hand has no effect: the pane also looks at whether links are open, so
    // code that filters should ask effectiveIssuesOnly and not read the flag alone.
    h.state.linkingIssuesOnly = true;
    EXPECT_FALSE(h.pane->effectiveIssuesOnly());
}

TEST(LinkStepSidebar, SearchFindsAPupilsQuestionsByNameOrOneQuestionByNumber)
{
    const test::LinkStepClass klas = test::linkStepClass();
    test::LinkStepHarness h(klas.project);
    // Collected in project order, which is also the order the list has to keep, since string lists
    // compare item by item.
    QStringList all;
    for (const Question& q : klas.project.questions)
        all << q.displayLabel();
    // The three searches cover a full name, part of a name with a question number, and no match. A
    // name alone keeps all of the pupil's questions; "bakker 2a" needs both words and leaves one.
    // For "niemand" the map is empty, which means that the pupil headings are gone as well.
    const struct {
        const char* search;
        QMap<QString, QStringList> expected; // empty: every pupil with one question
    } cases[] = {
        {"Sem Bakker", {{QStringLiteral("Sem Bakker"), all}}},
        {"bakker 2a", {{QStringLiteral("Sem Bakker"), {QStringLiteral("Opgave 2a")}}}},
        {"niemand", {}},
    };
    for (const auto& c : cases) {
        h.state.assignmentSearch = QString::fromUtf8(c.search);
        h.pane->refresh();
        EXPECT_EQ(studentSections(h.pane->questionList()), c.expected) << c.search;
    }
    // A question number lists that question for every pupil, and on both documents.
    h.state.assignmentSearch = QStringLiteral("2a");
    h.pane->refresh();
    const QMap<QString, QStringList> sections = studentSections(h.pane->questionList());
    // Checked before the loop, because the loop cannot notice a pupil who is missing from the map.
    EXPECT_EQ(sections.size(), LinkStepLists::students(klas.project, h.state).size());
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        EXPECT_EQ(it.value(), QStringList{QStringLiteral("Opgave 2a")}) << it.key().toStdString();
    // The search narrows the document sections too: "Opgave 2a" stays under the exercise heading
    // and "Opgave 1" goes.
    EXPECT_TRUE(rowItem(h.pane->questionList(), QStringLiteral("Toetsopgaven"), QStringLiteral("Opgave 2a")));
    EXPECT_FALSE(rowItem(h.pane->questionList(), QStringLiteral("Toetsopgaven"), QStringLiteral("Opgave 1")));
}

// Keeps apart two things that usually agree: the row the list marks as selected and the pupil and
// question held in the window state.
TEST(LinkStepSidebar, AFilteredSelectionIsHiddenButKeptByTheWindow)
{
    const test::LinkStepClass klas = test::linkStepClass();
    const QUuid sem = klas.pupil(QStringLiteral("Sem Bakker"))->id;
    const QUuid zoe = klas.pupil(QStringLiteral("Zoë van den Berg"))->id;
    test::LinkStepHarness h(klas.project);
    h.pane->resize(1200, 800);
    h.pane->show();
    // The test sends real mouse clicks, which need a window with its final row positions.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.pane.get()));
    LinkStepListView* list = h.pane->questionList();

    // A click on a row selects that pupil's question.
    click(list, LinkStepListRows::key(StudentQuestionRow{sem, "2a"}));
    EXPECT_EQ(h.state.studentID, sem);
    EXPECT_EQ(h.state.questionNumber, QString("2a"));
    ASSERT_TRUE(selectedRow(list));
    EXPECT_EQ(selectedRow(list)->key, LinkStepListRows::key(StudentQuestionRow{sem, "2a"}));

    // Searching for another pupil hides the selected row: no selection shows, the window keeps it.
    h.state.assignmentSearch = QStringLiteral("Zoë");
    h.pane->refresh();
    // Null means that no other row was selected in place of the hidden one.
    EXPECT_FALSE(selectedRow(list));
    EXPECT_EQ(h.state.studentID, sem);
    // Empty list space takes no click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(40, list->viewport()->height() - 4));
    // The click landed 4 pixels above the lower edge, below the last row because the search left a
    // short list. It must not clear or move the selection that the window still holds.
    EXPECT_EQ(h.state.studentID, sem);
    EXPECT_EQ(h.state.questionNumber, QString("2a"));
    // A listed row is still written through.
    click(list, LinkStepListRows::key(StudentQuestionRow{zoe, "1"}));
    // The search is still active here, so a filtered list passes on clicks on its visible rows as
    // usual.
    EXPECT_EQ(h.state.studentID, zoe);
    EXPECT_EQ(h.state.questionNumber, QString("1"));

    // The state is set directly, without a click, so the refresh has to find the selected row from
    // the state alone.
    h.state.studentID = sem;
    h.state.questionNumber = QString("2a");
    h.state.assignmentSearch.clear();
    h.pane->refresh();
    ASSERT_TRUE(selectedRow(list)) << "the selection shows again without the search";
    EXPECT_EQ(selectedRow(list)->key, LinkStepListRows::key(StudentQuestionRow{sem, "2a"}));

    // A document's heading shows that document in place of the scans.
    click(list, LinkStepListRows::headingKey(InputKind::exercise));
    EXPECT_EQ(h.state.assignmentReference, InputKind::exercise);
}

TEST(LinkStepSidebar, HeadingsShowTheirStateAndOfferTheirMenus)
{
    test::LinkStepClass klas = test::linkStepClass();
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid sem = klas.pupil(name)->id;
    // Every question of Sem marked not made: all done for him, with a search hiding some or not.
    for (const Question& q : klas.project.questions)
        ASSERT_TRUE(markQuestionMissing(klas.project, q.number, sem, false));
    // The project must be complete at this point, marks included, since the harness is built from
    // it.
    test::LinkStepHarness h(klas.project);
    QList<InputKind> menus;
    // The first function records which kind the pane asks about and returns one fixed item, so the
    // tests below can see both that the question was asked and that its answer was used.
    h.pane->setFileActions(
        [&](InputKind kind) {
            menus.append(kind);
            return QList<ActionMenuItem>{ActionMenuItem{QStringLiteral("Verwijder bestand…")}};
        },
        [] {});
    // Looks the row up again on each call, since a refresh between two calls may have rebuilt the
    // rows.
    const auto heading = [&](const QString& key) -> const LinkListRow* {
        const int i = h.pane->questionList()->indexOfKey(key);
        return h.pane->questionList()->row(i);
    };
    // The second round hides some of the pupil's questions. The heading must give the same answer
    // in both rounds, so it has to be worked out from the questions themselves and not from the
    // visible rows.
    for (const QString& search : {QString(), QStringLiteral("Opgave 1")}) {
        h.state.assignmentSearch = search;
        h.pane->refresh();
        const LinkListRow* semHeading = heading(LinkStepListRows::studentKey(sem));
        ASSERT_TRUE(semHeading) << search.toStdString();
        // Questions marked as not made count as done, although no frame was linked for them.
        EXPECT_TRUE(semHeading->allLinked) << search.toStdString();
        const LinkListRow* zoeHeading = heading(LinkStepListRows::studentKey(klas.pupil("Zoë van den Berg")->id));
        ASSERT_TRUE(zoeHeading);
        EXPECT_FALSE(zoeHeading->allLinked);
    }
    h.state.assignmentSearch.clear();
    h.pane->refresh();
    // The selected not-made row is the one whose dot gets the ring.
    h.pane->select(StudentQuestionRow{sem, "1"});
    const LinkListRow* selected = selectedRow(h.pane->questionList());
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->dot, LinkStatus::notAttempted);

    // Sem's heading offers to break his links; the class list heading asks the window's menu.
    const QList<ActionMenuItem> items = h.pane->rowMenuItems(*heading(LinkStepListRows::studentKey(sem)));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title, QStringLiteral("Koppelingen verbreken"));
    // There is no linked frame to remove here; the marks alone are enough to enable the item.
    EXPECT_TRUE(items[0].enabled) << "not-made marks can be broken";
    h.recognizing = true;
    EXPECT_EQ(h.pane->rowMenuItems(*heading(LinkStepListRows::studentKey(sem)))[0].help,
              QStringLiteral("Wacht tot de herkenning klaar is."));
    h.recognizing = false;
    EXPECT_EQ(h.pane->rowMenuItems(*heading(LinkStepListRows::assessmentKey)).size(), 1);
    // Comparing the whole list also shows that the pupil's heading, asked twice above, did not
    // call the window's menu.
    EXPECT_EQ(menus, QList<InputKind>{InputKind::workbook});
    // A document heading shows its document when clicked.
    const LinkListRow* exercise = heading(LinkStepListRows::headingKey(InputKind::exercise));
    ASSERT_TRUE(exercise && exercise->showsDocument);
    // The returned items are ignored; the call is made for the kind it adds to menus.
    h.pane->rowMenuItems(*exercise);
    EXPECT_EQ(menus.last(), InputKind::exercise);

    // "Cloudvoorstellen controleren" only while cloud proposals are stored; it opens their review.
    EXPECT_TRUE(h.pane->cloudReviewButton()->isHidden());
    Project proposed = h.document.project();
    // A single default proposal will do, since the button depends on proposals being stored and
    // not on what they contain.
    proposed.cloudLinkingProposals = QList<CloudFrameProposal>{CloudFrameProposal{}};
    MarkingDocument value = h.document.value();
    value.project = proposed;
    h.document.write(value, QStringLiteral("Cloudvoorstellen"));
    // No refresh is called after the write, so the pane has to react to the document change by
    // itself.
    EXPECT_FALSE(h.pane->cloudReviewButton()->isHidden());
    h.pane->cloudReviewButton()->click();
    EXPECT_TRUE(h.state.showsCloudLinkingReview);
}
