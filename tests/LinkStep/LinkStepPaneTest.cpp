#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/LinkStepHarness.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;

namespace LinkStepPaneTest {

QTreeWidgetItem* rowItem(QTreeWidget* list, const QString& heading, const QString& label)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* section = list->topLevelItem(i);
        if (section->text(0) != heading)
            continue;
        for (int j = 0; j < section->childCount(); ++j)
            if (section->child(j)->text(0) == label)
                return section->child(j);
    }
    return nullptr;
}

} // namespace LinkStepPaneTest

using namespace LinkStepPaneTest;

TEST(LinkStepPane, DroppingQuestionsOntoTheScanLinksThem)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const Student* sem = klas.pupil(name);
    ASSERT_TRUE(sem);
    const QUuid id = sem->id;
    test::LinkStepHarness h(klas.project);
    h.pane->resize(1200, 800);
    h.pane->select(StudentQuestionRow{id, "1"});
    EXPECT_EQ(h.state.studentID, id);
    EXPECT_EQ(QSet<PageRef>(h.pane->shownPages().cbegin(), h.pane->shownPages().cend()),
              QSet<PageRef>(sem->pages.cbegin(), sem->pages.cend()));

    const QStringList linked{"1", "2a", "2b", "3"};
    for (const QString& label : linked) {
        const auto answer = klas.answers.value(name).value(label);
        const int before = h.writes;
        ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(id, label), answer.page, answer.rect.center()))
            << label.toStdString();
        EXPECT_EQ(h.writes, before + 1) << "one write per drop";
        EXPECT_EQ(h.state.questionNumber, label);

        const Student& stored = *std::find_if(h.document.project().students.cbegin(),
                                              h.document.project().students.cend(),
                                              [&](const Student& s) { return s.id == id; });
        EXPECT_EQ(stored.questionPages.value(label), answer.page);
        ASSERT_TRUE(stored.questionAnchors && stored.questionAnchors->contains(label));
        const auto range = studentQuestionPlacement(h.document.project(), stored, h.pane->shownPages()).linkedRange(label);
        ASSERT_TRUE(range) << label.toStdString();
        EXPECT_FALSE(range->proposed);
        ASSERT_EQ(range->parts.size(), 1);
        EXPECT_EQ(range->parts[0].page, answer.page);
        EXPECT_TRUE(range->parts[0].bounds.contains(answer.rect.center()));
        // The anchor is the recognised label when it lies in the part, else the part's corner.
        const QRectF anchor = stored.questionAnchors->value(label);
        if (range->parts[0].bounds.intersects(answer.label))
            EXPECT_TRUE(anchor.intersects(answer.label)) << label.toStdString();
        else
            EXPECT_EQ(anchor.topLeft(), range->parts[0].bounds.topLeft()) << label.toStdString();
    }
    EXPECT_EQ(h.sounds, QList<GradingSoundCue>(linked.size(), GradingSoundCue::markPlaced));

    // The list shows the linked questions green and the rest not linked.
    for (const Question& q : h.document.project().questions) {
        QTreeWidgetItem* row = rowItem(h.pane->questionList(), name, q.displayLabel());
        ASSERT_TRUE(row) << q.number.toStdString();
        EXPECT_EQ(row->text(1) == QStringLiteral("Gekoppeld"), linked.contains(q.number)) << q.number.toStdString();
    }

    // A question of this pupil dropped on another pupil's page changes nothing.
    const Student* zoe = klas.pupil(QStringLiteral("Zoë van den Berg"));
    ASSERT_TRUE(zoe);
    const int before = h.writes;
    EXPECT_FALSE(h.pane->drop(AssignmentDragItem::studentQuestion(id, "4a"), zoe->pages.first(), {0.5, 0.5}));
    EXPECT_EQ(h.writes, before);
}

TEST(LinkStepPane, TheRebuiltListStartsAtItsTopWithTheCurrentRowInSight)
{
    const test::LinkStepClass klas = test::linkStepClass();
    test::LinkStepHarness h(klas.project);
    // Shown first in a low window: a row of the second pupil is scrolled into sight.
    h.pane->resize(700, 300);
    h.pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.pane.get()));
    QTreeWidget* list = h.pane->questionList();
    // The test and its worked solutions come first, then the pupils.
    ASSERT_GT(list->topLevelItemCount(), 3);
    const QString name = list->topLevelItem(3)->text(0);
    const Student* sem = klas.pupil(name);
    ASSERT_TRUE(sem) << name.toStdString();
    h.pane->select(StudentQuestionRow{sem->id, "3"});
    ASSERT_GT(list->verticalScrollBar()->value(), 0) << list->viewport()->height();

    // Taller, the list rebuilt after a link shows its top again, the current row in sight.
    h.pane->resize(1200, 900);
    QApplication::processEvents();
    const auto answer = klas.answers.value(name).value("3");
    ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(sem->id, "3"), answer.page, answer.rect.center()));
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    ASSERT_TRUE(list->currentItem());
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->currentItem())));
}

TEST(LinkStepPane, BreakingAStudentsLinksConfirmsAndChecksAgain)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    test::LinkStepHarness h(klas.project);
    const auto answer = klas.answers.value(name).value("1");
    ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(id, "1"), answer.page, answer.firstLine.center()));
    const auto menuItem = [&] { return h.pane->sectionMenu(id)->actions().value(0); };
    ASSERT_TRUE(menuItem());
    EXPECT_EQ(menuItem()->text(), QStringLiteral("Koppelingen verbreken"));
    EXPECT_TRUE(menuItem()->isEnabled());
    h.recognizing = true;
    EXPECT_FALSE(menuItem()->isEnabled());
    EXPECT_EQ(menuItem()->toolTip(), QStringLiteral("Wacht tot de herkenning klaar is."));
    EXPECT_FALSE(h.pane->breakStudentQuestionLinks(id));
    h.recognizing = false;

    const int writes = h.writes;
    h.confirm = [] { return false; };
    EXPECT_FALSE(h.pane->breakStudentQuestionLinks(id));
    // A run that starts while the alert is open stops the removal.
    h.confirm = [&] {
        h.recognizing = true;
        return true;
    };
    EXPECT_FALSE(h.pane->breakStudentQuestionLinks(id));
    h.recognizing = false;
    EXPECT_EQ(h.writes, writes);

    h.confirm = {};
    EXPECT_TRUE(h.pane->breakStudentQuestionLinks(id));
    EXPECT_EQ(h.writes, writes + 1);
    EXPECT_EQ(h.confirmations.last(),
              QStringLiteral("De opgavekaders, voorstellen en markeringen ‘Niet gemaakt’ van deze leerling worden gewist."));
    EXPECT_FALSE(menuItem()->isEnabled());
    EXPECT_EQ(menuItem()->toolTip(), QStringLiteral("Er is geen koppeling om te verbreken."));
    EXPECT_NE(rowItem(h.pane->questionList(), name, "Opgave 1")->text(1), QStringLiteral("Gekoppeld"));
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
    EXPECT_FALSE(h.pane->setReferenceLink(0, first.id, InputKind::exercise, {{0, QRectF(1.2, 0.2, 0.8, 0.1)}},
                                          GradingSoundCue::markPlaced));
    EXPECT_EQ(h.writes, 0);
    ASSERT_TRUE(h.pane->setReferenceLink(0, first.id, InputKind::exercise, {{0, QRectF(0.1, 0.22, 0.8, 0.05)}},
                                         GradingSoundCue::markPlaced));
    EXPECT_EQ(h.writes, 1);
    EXPECT_EQ(h.document.project().questions.first().exercisePage, 0);
    EXPECT_EQ(rowItem(h.pane->questionList(), QStringLiteral("Toetsopgaven"), first.displayLabel())->text(1),
              QStringLiteral("Gekoppeld"));
    EXPECT_EQ(h.sounds, QList<GradingSoundCue>{GradingSoundCue::markPlaced});
}

TEST(LinkStepPane, AcceptingARecognisedReferenceFrameStoresIt)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.questions.isEmpty());
    test::LinkStepHarness h(klas.project);
    EXPECT_FALSE(h.pane->acceptProposal()) << "nothing selected";
    h.state.assignmentReference = InputKind::exercise;
    h.state.questionNumber = QString("2a");
    h.state.completedReferenceRequests.insert(InputKind::exercise,
                                              WindowLookups::referenceRequest(klas.project, InputKind::exercise));
    h.state.exerciseSections.insert("2a", {ReferenceLocation{0, QRectF(0.1, 0.31, 0.8, 0.03)}});
    h.pane->refresh();
    EXPECT_EQ(rowItem(h.pane->questionList(), QStringLiteral("Toetsopgaven"), "Opgave 2a")->text(1),
              QStringLiteral("Voorstel"));
    ASSERT_TRUE(h.pane->acceptProposal());
    EXPECT_EQ(h.writes, 1);
    const Question& stored = h.document.project().questions[1];
    EXPECT_EQ(stored.exercisePage, 0);
    const auto placement =
        WindowLookups::referencePlacement(h.document.project(), h.state, stored, InputKind::exercise, 2);
    ASSERT_TRUE(placement);
    EXPECT_FALSE(placement->proposed);
    EXPECT_EQ(rowItem(h.pane->questionList(), QStringLiteral("Toetsopgaven"), "Opgave 2a")->text(1),
              QStringLiteral("Gekoppeld"));
    EXPECT_FALSE(h.pane->acceptProposal()) << "nothing left to accept";
    EXPECT_EQ(h.writes, 1);
}

TEST(LinkStepPane, ScanPaneEmptyStates)
{
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    Student missing = Student::create(QStringLiteral("Noor Afwezig"));
    missing.assignmentStatus = StudentAssignmentStatus::missing;
    klas.project.students.append(missing);
    test::LinkStepHarness h(klas.project);

    // No scan page: the import screen, refused with the reason while imports are blocked.
    h.importBlock = QStringLiteral("Wacht tot de herkenning klaar is voordat je bestanden importeert.");
    h.pane->refresh();
    LinkStepPlaceholder* screen = h.pane->scanPlaceholder();
    ASSERT_EQ(h.pane->shownScanArea(), screen);
    EXPECT_EQ(screen->title(), QStringLiteral("Geen scanpagina"));
    EXPECT_EQ(screen->description(), QStringLiteral("Importeer leerlingwerk"));
    EXPECT_FALSE(screen->isEnabled());
    EXPECT_EQ(screen->toolTip(), *h.importBlock);
    h.importBlock.reset();
    h.pane->refresh();
    ASSERT_TRUE(screen->isEnabled());
    screen->click();
    EXPECT_EQ(h.imports, QList<InputKind>{InputKind::scan});
    EXPECT_EQ(h.pane->headingTitle(), QStringLiteral("Geen leerling"));

    // A pupil marked missing: "Toets ontbreekt" with the way back to the assign step.
    h.pane->select(StudentQuestionRow{missing.id, "1"});
    ASSERT_EQ(h.pane->shownScanArea(), screen);
    EXPECT_EQ(screen->title(), QStringLiteral("Toets ontbreekt"));
    EXPECT_EQ(screen->description(), QStringLiteral("Wijs in Toewijzen een scanpagina toe aan deze leerling."));
    EXPECT_FALSE(screen->isClickable());
    EXPECT_EQ(h.pane->headingTitle(), QStringLiteral("Noor Afwezig"));
    ASSERT_TRUE(screen->actionButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->actionButton()->text(), QStringLiteral("Naar Toewijzen"));
    screen->actionButton()->click();
    EXPECT_EQ(h.stepRequests, QList<WorkStep>{WorkStep::assignment});
    EXPECT_TRUE(h.imports.size() == 1) << "the note is no import button";

    // A pupil with pages shows the scan.
    h.pane->select(StudentQuestionRow{klas.pupil(QStringLiteral("Sem Bakker"))->id, "1"});
    EXPECT_NE(h.pane->shownScanArea(), screen);
}

TEST(LinkStepPane, ReferencePanesFollowTheTabsAndShowPlaceholders)
{
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_TRUE(klas.project.solution);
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
    EXPECT_TRUE(view->actionsButton()->isEnabled());
    EXPECT_DOUBLE_EQ(view->splitFraction(), 0.5);
    h.state.referenceSplitFraction = 0.3;
    h.pane->refresh();
    EXPECT_DOUBLE_EQ(view->splitFraction(), 0.3) << "\"Beide\" opens at the window's fraction";
    exercise->placeholder()->click();
    EXPECT_EQ(h.imports, QList<InputKind>{InputKind::exercise});

    // The tab on "Toets" alone, without an exercise: nothing to fit.
    Q_EMIT view->tabs()->picked(1);
    EXPECT_EQ(h.state.referenceTab, ReferenceTab::exercise);
    EXPECT_FALSE(view->pane(InputKind::solution)->isVisibleTo(view));
    EXPECT_FALSE(view->actionsButton()->isEnabled());
    const QList<ActionMenuItem> items = view->actionsButton()->items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("Passend maken"));
    EXPECT_EQ(items[0].help, QStringLiteral("Selecteer eerst een pagina."));

    // A document chosen in the list takes the scan's place and the comparison goes.
    h.pane->showDocument(InputKind::solution);
    EXPECT_EQ(h.pane->shownScanArea(), h.pane->documentPane(InputKind::solution));
    EXPECT_FALSE(view->isVisibleTo(h.pane.get()));
    EXPECT_EQ(h.pane->headingTitle(), QStringLiteral("Correctiemodel"));
}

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
    const ScanCanvas old = h.pane->shownCanvas();
    ASSERT_TRUE(old.callbacks.onRemoveGuide);
    ASSERT_TRUE(old.questionRange);

    // Another question selected: the old render's removal does nothing.
    h.pane->select(StudentQuestionRow{id, "2a"});
    const int writes = h.writes;
    EXPECT_FALSE(old.callbacks.onRemoveGuide(answer.page, 0, std::nullopt));
    EXPECT_EQ(h.writes, writes);

    // The current render's removal takes the frame away and sounds.
    h.pane->select(StudentQuestionRow{id, "1"});
    const ScanCanvas current = h.pane->shownCanvas();
    ASSERT_TRUE(current.questionRange);
    EXPECT_TRUE(current.callbacks.onRemoveGuide(current.questionRange->parts[0].page, 0, std::nullopt));
    EXPECT_EQ(h.writes, writes + 1);
    EXPECT_EQ(h.sounds.last(), GradingSoundCue::markRemoved);
    EXPECT_NE(rowItem(h.pane->questionList(), name, "Opgave 1")->text(1), QStringLiteral("Gekoppeld"));
}

TEST(LinkStepPane, MarkingNotMadeAndClearingTheMarkFromTheActionsMenu)
{
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    for (Student& s : klas.project.students)
        if (s.id == id)
            s.scores.insert("2a", 2);
    test::LinkStepHarness h(klas.project);
    const auto answer = klas.answers.value(name).value("1");
    h.pane->select(StudentQuestionRow{id, "1"});
    ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(id, "1"), answer.page, answer.firstLine.center()));
    const auto item = [&](const QString& prefix) {
        for (const ActionMenuItem& i : h.pane->actionsButton()->items())
            if (i.title.startsWith(prefix))
                return i;
        return ActionMenuItem{};
    };
    EXPECT_EQ(item("Verbreek").title, QStringLiteral("Verbreek opgavekoppeling"));
    ASSERT_TRUE(item("Niet gemaakt").enabled);
    h.sounds.clear();
    item("Niet gemaakt").perform();
    EXPECT_EQ(rowItem(h.pane->questionList(), name, "Opgave 1")->text(1), QStringLiteral("Niet gemaakt"));
    EXPECT_EQ(h.sounds, QList<GradingSoundCue>{GradingSoundCue::markRemoved}) << "a linked question lost its frame";
    EXPECT_EQ(item("Wis").title, QStringLiteral("Wis markering ‘Niet gemaakt’"));
    EXPECT_FALSE(item("Niet gemaakt").enabled);
    EXPECT_EQ(item("Niet gemaakt").help, QStringLiteral("Deze opgave is al als niet gemaakt gemarkeerd."));
    item("Wis").perform();
    EXPECT_EQ(h.sounds.size(), 1) << "clearing the mark is silent";

    // A scored answer asks first; "Annuleer" keeps the score.
    h.pane->select(StudentQuestionRow{id, "2a"});
    const int writes = h.writes;
    h.confirm = [] { return false; };
    item("Niet gemaakt").perform();
    EXPECT_EQ(h.confirmations.last(), QStringLiteral("Opgave markeren als niet gemaakt?"));
    EXPECT_EQ(h.writes, writes);
    h.confirm = {};
    item("Niet gemaakt").perform();
    EXPECT_EQ(h.writes, writes + 1);
    EXPECT_EQ(rowItem(h.pane->questionList(), name, "Opgave 2a")->text(1), QStringLiteral("Niet gemaakt"));
}
