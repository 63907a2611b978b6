#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/LinkStepHarness.h"

#include <QMenu>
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
