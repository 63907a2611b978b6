// The grading step's derived values: sidebar rows and their incremental model, status glyphs,
// the badge's animation values, the score menu, the automatic grading figures and what the scan
// canvas is asked to bring into view.
#include "Zervikon/GradingStep/GradingHeader.h"
#include "Zervikon/GradingStep/GradingScanCanvas.h"
#include "Zervikon/GradingStep/GradingSidebarModel.h"
#include "Zervikon/GradingStep/GradingStepActions.h"
#include "tests/support/GradingStepFixtures.h"
#include "tests/support/ProjectBuilder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace GradingStepModelsTest {

// Every answer starts without a score, on questions of 4 points. Each pupil gets one page, since a
// pupil without pages is never complete and has nothing to drag.
GradingSidebarModel::Inputs classInputs(int students, int questions)
{
    GradingSidebarModel::Inputs in;
    for (int q = 0; q < questions; ++q)
        in.content.questions.append(question(QString::number(q + 1), 4));
    for (int s = 0; s < students; ++s)
        in.content.students.append(student(QStringLiteral("Leerling %1").arg(s + 1), {PageRef{QUuid(), s}}));
    return in;
}

} // namespace GradingStepModelsTest

using namespace GradingStepModelsTest;

TEST(GradingSidebarModel, AScoreChangeSignalsOnlyItsRow)
{
    GradingSidebarModel model;
    GradingSidebarModel::Inputs in = classInputs(35, 25);
    model.update(in);
    // Each of the 35 pupils takes one header and 25 answer rows, 910 rows together.
    EXPECT_EQ(model.rowCount(), 35 * 26);
    // The spies are attached after the first update, so filling the model does not count.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    in.content.students[7].scores.insert(QStringLiteral("3"), 2);
    model.update(in);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // Pupils before this one take 7 times 26 rows, and the header and two answers come before
    // question 3, so this is row 185.
    const int row = model.indexOf(in.content.students[7].id, QStringLiteral("3"));
    EXPECT_EQ(changed.first().first().toModelIndex().row(), row);
    EXPECT_EQ(model.row(row).score, QStringLiteral("2/4"));
    ASSERT_TRUE(model.row(row).status);
    EXPECT_EQ(model.row(row).status->accessibilityLabel, QStringLiteral("Nagekeken"));

    // The last open answer of a pupil completes the pupil's header too.
    for (const Question& q : in.content.questions)
        in.content.students[7].scores.insert(q.number, 1);
    model.update(in);
    EXPECT_EQ(model.lastUpdate().changed, 26); // 25 rows and the header
    // Questions 1 and 2 lie between this row and the pupil's header, hence 3 rows up.
    EXPECT_TRUE(model.row(row - 3).complete);
}

TEST(GradingSidebarModel, FiltersInsertAndRemoveRowsAndGroupingResets)
{
    GradingSidebarModel model;
    GradingSidebarModel::Inputs in = classInputs(4, 3);
    // Nothing is graded yet, so this filter still shows all 16 rows: four headers with three
    // answers each.
    in.content.onlyUngraded = true;
    model.update(in);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The scored answer no longer passes the filter. Its header stays because two answers are
    // still open, so exactly one removal is signalled.
    in.content.students[1].scores.insert(QStringLiteral("2"), 4);
    model.update(in);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.indexOf(in.content.students[1].id, QStringLiteral("2")), -1);

    in.content.onlyUngraded = false;
    // Written in lower case while the names start with a capital, so the search has to ignore
    // case.
    in.content.search = QStringLiteral("leerling 3");
    model.update(in);
    EXPECT_EQ(model.rowCount(), 4); // one section of three answers
    // Even when two filters change at once, the rows are inserted and removed one by one or in
    // runs, without a reset.
    EXPECT_EQ(model.lastUpdate().reset, false);
    EXPECT_EQ(model.row(0).title, QStringLiteral("Leerling 3"));

    in.content.search.clear();
    // Grouping by question changes which rows are headers and the order of everything below them,
    // so the model starts over.
    in.content.horizontal = true;
    model.update(in);
    // The spy has been counting since the first update, so this also shows that neither filter
    // change caused a reset.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.row(0).title, QStringLiteral("Opgave 1"));
    EXPECT_EQ(model.row(1).title, QStringLiteral("Leerling 1"));
}

TEST(GradingSidebarModel, RowsAndQuestionHeadersDragTheAnswerOfAPupilWithPages)
{
    GradingSidebarModel::Inputs in = classInputs(3, 2);
    in.content.students[1].pages.clear(); // no scan: nothing of this pupil drags
    const QString help = QStringLiteral("Sleep naar de juiste plek op de pagina");
    // Returns a copy of the row, because callers pass a temporary list that is gone after the
    // call.
    const auto header = [](const QList<GradingSidebarRow>& rows, const QString& number) {
        for (const GradingSidebarRow& r : rows)
            if (r.kind == GradingSidebarRow::Kind::header && r.question == number)
                return r;
        return GradingSidebarRow{};
    };

    // Without a drag session nothing drags.
    for (const GradingSidebarRow& r : GradingSidebarRows::build(in.content, true, nullptr, false))
        EXPECT_FALSE(r.draggable);

    // By pupil: answer rows drag under the question's title; pupil headers never.
    GradingSidebarModel model;
    // In the model's inputs the drag flag sits beside the content; calls to build pass it as the
    // last argument.
    in.dragging = true;
    model.update(in);
    const int row = model.indexOf(in.content.students[0].id, QStringLiteral("2"));
    EXPECT_TRUE(model.row(row).draggable);
    EXPECT_EQ(model.row(row).dragStudent, in.content.students[0].id);
    EXPECT_EQ(model.row(row).dragTitle, QStringLiteral("Opgave 2"));
    // The help text appears only where a drag can start; the row without pages below has no
    // tooltip.
    EXPECT_EQ(model.data(model.index(row), Qt::ToolTipRole).toString(), help);
    EXPECT_TRUE(model.flags(model.index(row)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model.row(model.headerOf(row)).draggable);
    // Question 2 is the second row under its header.
    EXPECT_EQ(model.headerOf(row), row - 2);
    // The same kind of row, but for the pupil whose pages were cleared above.
    const int without = model.indexOf(in.content.students[1].id, QStringLiteral("1"));
    EXPECT_FALSE(model.row(without).draggable);
    EXPECT_FALSE(model.flags(model.index(without)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(model.data(model.index(without), Qt::ToolTipRole).isNull());

    // By question: headers drag the selected pupil's answer, only while that pupil has pages.
    in.content.horizontal = true;
    // No pupil is selected yet, so the header has no answer it could drag.
    EXPECT_FALSE(header(GradingSidebarRows::build(in.content, true, nullptr, true), "1").draggable);
    in.content.studentID = in.content.students[1].id;
    EXPECT_FALSE(header(GradingSidebarRows::build(in.content, true, nullptr, true), "1").draggable);
    // The third pupil does have pages, so the header becomes draggable and carries this pupil's
    // id.
    in.content.studentID = in.content.students[2].id;
    const GradingSidebarRow q1 = header(GradingSidebarRows::build(in.content, true, nullptr, true), "1");
    EXPECT_TRUE(q1.draggable);
    EXPECT_EQ(q1.dragStudent, in.content.students[2].id);
    EXPECT_EQ(q1.dragTitle, QStringLiteral("Opgave 1"));
    // A row keeps dragging its own pupil's answer, titled with the question.
    const QList<GradingSidebarRow> rows = GradingSidebarRows::build(in.content, true, nullptr, true);
    EXPECT_EQ(rows[1].title, QStringLiteral("Leerling 1"));
    // The third pupil is still selected, yet the row drags the answer of the first pupil, whose
    // row it is.
    EXPECT_EQ(rows[1].dragStudent, in.content.students[0].id);
    EXPECT_EQ(rows[1].dragTitle, QStringLiteral("Opgave 1"));
}

TEST(GradingSidebarModel, EmptyTextsAndScoreTexts)
{
    struct Case {
        int students, questions;
        QString search;
        QString text;
    };
    // A class without pupils, one without questions and a search without hits each give one text
    // row instead of an empty list.
    for (const Case& c : {Case{0, 3, {}, QStringLiteral("Geen leerlingen")}, Case{2, 0, {}, QStringLiteral("Geen opgaven")},
                          Case{2, 2, QStringLiteral("niemand"), QStringLiteral("Geen resultaten")}}) {
        GradingSidebarModel::Inputs in = classInputs(c.students, c.questions);
        in.content.search = c.search;
        const QList<GradingSidebarRow> rows = GradingSidebarRows::build(in.content, true, nullptr, false);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].kind, GradingSidebarRow::Kind::emptyText);
        EXPECT_EQ(rows[0].title, c.text);
    }
    Student s = student(QStringLiteral("Anouk"));
    // Question 2 counts as dealt with although it has no score, which also matters for the
    // completeness check below.
    s.notAttempted = QSet<QString>{QStringLiteral("2")};
    EXPECT_EQ(GradingSidebarRows::scoreText(s, question(QStringLiteral("1"), 4)), QStringLiteral("–/4"));
    EXPECT_EQ(GradingSidebarRows::scoreText(s, question(QStringLiteral("2"), 4)), QStringLiteral("N/4"));
    // Without pages a pupil is never complete.
    s.scores.insert(QStringLiteral("1"), 3);
    // Question 1 has a score and question 2 is not attempted, so both answers are settled and only
    // the lack of pages keeps the pupil incomplete.
    EXPECT_FALSE(GradingSidebarRows::studentComplete(s, {question(QStringLiteral("1")), question(QStringLiteral("2"))}));
}

TEST(CorrectionStatus, FirstMatchingStateDecides)
{
    Student s = student(QStringLiteral("Bram"));
    // An answer with no score, proposal or other state gets no glyph at all.
    EXPECT_FALSE(correctionStatus(s, QStringLiteral("1"), true));
    s.scores.insert(QStringLiteral("1"), 2);
    EXPECT_EQ(correctionStatus(s, QStringLiteral("1"), true)->symbol, QStringLiteral("checkmark"));
    EXPECT_EQ(correctionStatus(s, QStringLiteral("1"), true)->ink, CorrectionStatusGlyph::Ink::completed);
    // The score of 2 is still there, so the orange glyph shows that a pending proposal goes before
    // a finished score.
    s.automaticGradingProposals.emplace();
    s.automaticGradingProposals->insert(QStringLiteral("1"), AutomaticGradingProposal{});
    EXPECT_EQ(correctionStatus(s, QStringLiteral("1"), true)->ink, CorrectionStatusGlyph::Ink::orange);
    EXPECT_EQ(correctionStatus(s, QStringLiteral("1"), true)->accessibilityLabel,
              QStringLiteral("Zervikvoorstel, nog niet bevestigd"));
    s.notAttempted = QSet<QString>{QStringLiteral("2")};
    EXPECT_EQ(correctionStatus(s, QStringLiteral("2"), false)->symbol, QStringLiteral("xmark"));
}

TEST(GradingBadgeAnimation, DurationsPulseAndBackground)
{
    using E = GradingScoreEffect;
    // Without an effect the duration is that of a flip.
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::duration(std::nullopt), 0.17);
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::duration(E{E::Flip{"3/4", true}}), 0.17);
    // A count-up takes longer for a higher score, but not in proportion: 3 takes 0.22, 10 takes
    // 0.35 and 40 takes 0.55.
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::duration(E{E::CountUp{40}}), 0.55);
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::duration(E{E::CountUp{3}}), 0.22);
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::duration(E{E::CountUp{10}}), 0.35);
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::duration(E{E::WhitePulse{}}), 0.42);

    // The pulse rises from 0, is halfway at 0.1 and full at 0.5, and is back at 0 when the
    // animation ends, so the badge finishes in its normal look.
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::pulseFactor(0), 0);
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::pulseFactor(0.1), 0.5);
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::pulseFactor(0.5), 1);
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::pulseFactor(1), 0);
    // Measured at the peak of the pulse, where the badge is 11 percent larger. With true as the
    // last argument it keeps its size.
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::scale(E{E::ScoreLimit{}}, 0.5, false), 1.11);
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::scale(E{E::ScoreLimit{}}, 0.5, true), 1);
    // Also taken at the peak, so these are the strongest fills: 0.8 for the white pulse and 0.2
    // for the score limit. A flip has no fill.
    const auto white = GradingBadgeAnimation::background(E{E::WhitePulse{}}, 0.5);
    EXPECT_EQ(white.colour, GradingBadgeAnimation::Background::Colour::white);
    EXPECT_DOUBLE_EQ(white.fillOpacity, 0.8);
    EXPECT_DOUBLE_EQ(GradingBadgeAnimation::background(E{E::ScoreLimit{}}, 0.5).fillOpacity, 0.2);
    EXPECT_EQ(GradingBadgeAnimation::background(E{E::Flip{}}, 0.5).colour, GradingBadgeAnimation::Background::Colour::none);

    // A count-up to 40 climbs in 16 steps: 0, 2, 5, 7, 10 ...
    const E count{E::CountUp{40}};
    QStringList firsts;
    for (int k = 0; k < 5; ++k)
        firsts << count.numeratorRoll((k + 0.5) / 16.0, QStringLiteral("40"), false).previous.value_or("?");
    EXPECT_EQ(firsts, QStringList({"0", "2", "5", "7", "10"}));

    // The nudge is 0 when none is running, reaches 1 at 0.075 and is over by 0.5.
    EXPECT_DOUBLE_EQ(GradingHeadingNudge::value(std::nullopt), 0);
    EXPECT_DOUBLE_EQ(GradingHeadingNudge::value(0.075), 1);
    EXPECT_DOUBLE_EQ(GradingHeadingNudge::value(0.5), 0);
    // A full nudge moves the heading 5 units in the direction given by the sign of the second
    // argument; with true as the last argument it does not move.
    EXPECT_DOUBLE_EQ(GradingHeadingNudge::offset(1, -1, false), -5);
    EXPECT_DOUBLE_EQ(GradingHeadingNudge::offset(1, -1, true), 0);
    EXPECT_DOUBLE_EQ(GradingHeadingNudge::tintOpacity(1, 1, true), 0.2);
}

TEST(ScoreMenu, EntriesFollowMethodProposalAndReview)
{
    // Reduces the menu to its titles, so that a comparison checks both which entries there are and
    // their order.
    const auto titles = [](const ScoreMenuInputs& in) {
        QStringList t;
        for (const ActionMenuItem& i : ScoreMenu::items(in, {}))
            t << i.title;
        return t;
    };
    ScoreMenuInputs in;
    in.hasStudent = in.hasQuestion = in.pageShown = true;
    EXPECT_EQ(titles(in), QStringList({"Alle zervikvoorstellen overnemen", "Maximum geven", "Niet gemaakt",
                                       "Correctie resetten", "Laatst geplaatste opmerking dupliceren", "Passend maken",
                                       "Toon hele pagina"}));
    in.method = GradingMethod::additive;
    // Additive answers count up from nothing, and the entry that gives the maximum is left out for
    // them.
    EXPECT_FALSE(titles(in).contains("Maximum geven"));
    in.hasSecondCorrection = true;
    // Set back to deductive, so that the differences below come from the second correction and not
    // from the method.
    in.method = GradingMethod::deductive;
    EXPECT_EQ(titles(in).mid(0, 3),
              QStringList({"Tweede correctie bevestigen", "Tweede correctie verwerpen", "Alle zervikvoorstellen overnemen"}));
    // While a second correction awaits a decision, resetting the correction is not offered.
    EXPECT_FALSE(titles(in).contains("Correctie resetten"));
    in.hasSecondCorrection = false;
    in.hasProposal = true;
    // The two entries for the pending proposal come before the regular ones, which stay available.
    EXPECT_EQ(titles(in).mid(0, 2), QStringList({"Zervikvoorstel overnemen", "Zervikvoorstel verwerpen"}));
    EXPECT_TRUE(titles(in).contains("Maximum geven"));

    // Help texts of disabled entries.
    ScoreMenuInputs none;
    // With nothing selected the entries stay in the menu but are disabled, and each help text
    // names what is needed first. The indexes follow the order of the full list above, without the
    // proposal entries.
    const QList<ActionMenuItem> items = ScoreMenu::items(none, {});
    EXPECT_FALSE(items[0].enabled);
    EXPECT_FALSE(items[0].help);
    EXPECT_EQ(items[1].help, QStringLiteral("Open een pagina met het werk voor deze opgave."));
    EXPECT_EQ(items[2].help, QStringLiteral("Selecteer eerst een leerling en opgave."));
    EXPECT_EQ(items[3].help, QStringLiteral("Er zijn geen correcties om te resetten."));
    EXPECT_EQ(items[4].help, QStringLiteral("Schakel over op horizontaal zervikon om een opmerking te dupliceren."));
    EXPECT_FALSE(ScoreMenu::enabled(none));
}

TEST(AutomaticGrading, DisabledWithTheReasonAndMenuFigures)
{
    Project p = classProject();
    WindowState state;
    // Passing false as the last argument makes cloud processing unavailable, and the figures carry
    // the reason for it.
    GradingStep::AutomaticGradingFigures f = GradingStep::automaticGradingFigures(p, state, false);
    EXPECT_FALSE(f.available);
    EXPECT_EQ(f.disabledReason, QStringLiteral("Cloudverwerking is nog niet vrijgegeven."));
    EXPECT_FALSE(f.anyGraded); // nobody has pages
    // Set by hand so that one menu shows both help texts: allGraded gives the one of entry 3, and
    // anyGraded being false the one of entry 4.
    f.allGraded = true;
    f.anyGraded = false;
    const QList<ActionMenuItem> items = automaticGradingMenuItems(f, false, false, {}, [](CloudAssessmentMode) {},
                                                                  [](CloudAssessmentMode) {});
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[1].startsNewGroup);
    // The title ends in the single ellipsis character, U+2026, and not in three full stops.
    EXPECT_TRUE(items[1].title.endsWith(QChar(0x2026)));
    EXPECT_FALSE(items[2].enabled);
    EXPECT_EQ(items[3].help, QStringLiteral("Alle opgaven zijn nagekeken."));
    EXPECT_EQ(items[4].help, QStringLiteral("Kijk eerst een opgave na."));
}

TEST(GradingHeader, HeadingWithoutSelectionAndFeedbackOfAnotherAnswer)
{
    Project p = classProject();
    WindowState state;
    state.workStep = WorkStep::marking;
    state.horizontal = false;
    GradingHeaderContent c = GradingHeader::content(p, state);
    EXPECT_EQ(c.first.value.title, QStringLiteral("Geen leerling"));
    EXPECT_EQ(c.second.value.title, QStringLiteral("Geen opgave"));
    EXPECT_FALSE(c.hasAnswer);
    // Without a question there is no maximum, so the badge shows the bare dash instead of a dash
    // over a number.
    EXPECT_EQ(c.badgeLabel, QStringLiteral("–"));
    EXPECT_FALSE(c.maximum);

    state.studentID = p.students[0].id;
    state.questionNumber = p.questions[0].number;
    // The feedback names the second pupil while the first is selected, so the header has to ignore
    // it.
    state.gradingBoundaryFeedback = GradingBoundaryFeedback{QUuid::createUuid(), {p.students[1].id, p.questions[0].id}, 1, 0};
    c = GradingHeader::content(p, state);
    EXPECT_FALSE(c.first.feedback);
    EXPECT_EQ(c.first.value.title, p.students[0].name);
    EXPECT_FALSE(c.first.complete); // no pages
    // Only the part after the slash is checked: once a question is selected, its maximum is in the
    // badge.
    EXPECT_TRUE(c.badgeLabel.endsWith(QStringLiteral("/") + QString::number(p.questions[0].maxPoints)));
}

TEST(GradingHeader, PositionsFollowTheSidebarsGroupingAndItsPupils)
{
    Project p = generatedClass(4, 4, 8);
    WindowState state;
    state.workStep = WorkStep::marking;
    state.studentID = p.students[2].id;
    state.questionNumber = p.questions[1].number;
    // By pupil the pupil's line leads at (pupil, question); by question the question's at (question, pupil).
    for (const bool horizontal : {false, true}) {
        state.horizontal = horizontal;
        const GradingHeaderContent c = GradingHeader::content(p, state);
        // The pupil has index 2 and the question index 1. The position is written as group first
        // and row second, so the two swap when the grouping does, and both heading lines share it.
        const GradingHeadingPosition expected = horizontal ? GradingHeadingPosition{1, 2} : GradingHeadingPosition{2, 1};
        EXPECT_EQ(c.first.value.position, expected) << horizontal;
        EXPECT_EQ(c.second.value.position, expected) << horizontal;
        EXPECT_EQ(c.first.value.title, horizontal ? p.questions[1].displayLabel() : p.students[2].name);
        EXPECT_FALSE(c.first.value.sidebarPosition);
    }
    // A pupil who takes no part in grading has no place to roll from.
    p.students[2].pages.clear();
    p.students[2].assignmentStatus = StudentAssignmentStatus::exempt;
    EXPECT_FALSE(GradingHeader::content(p, state).first.value.position);
}

TEST(GradingScanCanvas, TheSelectedQuestionsLinkedFrameIsTheTargetAndTheFocus)
{
    const Project p = framedPupil();
    // Refers to the untouched project, whose pages serve as the expected values for the changed
    // copies below.
    const Student& pupil = p.students.first();
    const QMap<QString, FramedQuestion> framed = framedQuestions();
    // The names count sheets from 1, but restoredSheet and targetSheet are indexes from 0, so
    // "sheet 2" is index 1.
    const struct {
        const char* name;
        QString question;
        std::optional<qint64> restoredSheet; // the window restores this sheet
        bool missingWork;
        qint64 targetSheet;
        bool focuses;
    } cases[] = {
        {"frame at the foot of sheet 1", "2", std::nullopt, false, 0, true},
        {"frame on sheet 2", "3", std::nullopt, false, 1, true},
        {"restoring the sheet where the frame starts", "3", 1, false, 1, true},
        {"restoring another sheet keeps it in view", "2", 1, false, 1, false},
        {"missing work has no frame", "2", std::nullopt, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so that the missing work of one case does not carry over into the
        // next.
        Project project = p;
        if (c.missingWork) {
            // The question is entered both as not attempted and as missing work; with that the
            // canvas gets no question range and nothing to focus on.
            project.students[0].notAttempted = QSet<QString>{c.question};
            project.students[0].missingWorkQuestions = QSet<QString>{c.question};
        }
        WindowState state;
        state.workStep = WorkStep::marking;
        state.studentID = pupil.id;
        state.questionNumber = c.question;
        if (c.restoredSheet) {
            // Both fields name the sheet, as they do when the window restores it. The restored
            // sheet then decides the target, even if the question's frame is on another one.
            state.gradingScanPage = pupil.pages[*c.restoredSheet];
            state.restoredScanPage = pupil.pages[*c.restoredSheet];
        }
        const ScanCanvas canvas = GradingScanCanvas::make(project, state, {});
        // The selection changes the target and the focus, not the set of pages: the canvas still
        // holds all sheets of the pupil.
        EXPECT_EQ(canvas.pages, pupil.pages);
        EXPECT_EQ(canvas.index, pupil.pages[c.targetSheet]);
        EXPECT_EQ(canvas.navigationID, state.scanNavigationID);
        // The range goes only with missing work. Restoring another sheet drops the focus but keeps
        // the range.
        EXPECT_EQ(canvas.questionRange.has_value(), !c.missingWork);
        const FramedQuestion frame = framed.value(c.question);
        // The focus is a single rectangle on the sheet where the frame starts. Restoring sheet 2
        // for question 2 gives none, since focusing on its frame on sheet 1 would pull the view
        // away from the restored sheet.
        if (c.focuses)
            EXPECT_EQ(canvas.focusRegions, (QHash<PageRef, QList<QRectF>>{{pupil.pages[frame.sheet], {frame.frame}}}));
        else
            EXPECT_TRUE(canvas.focusRegions.isEmpty());
    }
}
