/*
 * Drives a real ResultsView with mouse clicks and key presses and checks what it displays and what
 * it writes to its ProjectDocument. Each test builds one or more Page objects, which hold the view
 * with its document, preferences, fake alerts and hand-driven clock. Input reaches the widgets,
 * the view writes to the document, and the tests then read the project, the undo count, the
 * presentation and the widgets. Class tables are compared with a report calculated separately from
 * the same project. Widgets are looked up by object name, so those names are part of what the
 * tests rely on.
 */
#include "Zervikon/Chrome/WorkspaceNumberField.h"
#include "Zervikon/Results/ResultsInput.h"
#include "Zervikon/Results/TokenTemplates.h"
#include "Zervikon/ResultsView/ResultsView.h"
#include "Zervikon/ResultsView/ResultsWidgets.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "tests/support/ClassResults.h"
#include "tests/support/DefaultLocale.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ResultsViewTest {

// Expected table and field texts use this locale even where the page gets another teacher locale,
// which affects the summary text.
const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);

MarkingDocument documentOf(const Project& project)
{
    MarkingDocument value;
    value.project = project;
    return value;
}

// The callbacks handed to the view capture this, so a Page has to stay where it was constructed.
struct Page {
    explicit Page(const Project& project, const QLocale& teacher = dutch) : document(documentOf(project))
    {
        view = std::make_unique<ResultsView>(ResultsViewContext{
            .document = document,
            .preferences = prefs.preferences,
            .alerts = alerts,
            .clock = clock,
            .account = nullptr,
            .exportExcel = [this] { ++exports; },
            .copyText = [this](const QString& text) {
                // A refused copy returns before the text is recorded, so the view sees a failure
                // and copied stays as it was.
                if (refuseCopy)
                    return false;
                copied << text;
                return true;
            },
            .locale = teacher});
        view->resize(1280, 1000);
        // Qt reports a child as visible only when its window is shown too, so the isVisible()
        // checks depend on this call.
        view->show();
    }
    // Gives nullptr when no descendant has both this name and this type. Callers use the result
    // directly, so a renamed widget needs its name changed here as well.
    template <class W> W* find(const char* name) const { return view->findChild<W*>(QString::fromLatin1(name)); }
    const ResultsTable& table(const char* name) const { return find<ResultsTableView>(name)->table(); }
    // Replaces the document's whole value through its normal write, so the view is notified and
    // the change can be undone like one made by the teacher.
    void edit(const std::function<void(Project&)>& change)
    {
        MarkingDocument value = document.value();
        change(value.project);
        document.write(value);
    }

    // Types `text` into the N-term field in place of what it shows, as the teacher does in the
    // focused field; the field writes every valid number on the way.
    void typeNorm(const QString& text) const
    {
        auto* field = find<WorkspaceNumberField>("results-nterm");
        // A second call finds the field focused and skips the activation. The result of the wait
        // is ignored, so a platform that does not activate windows costs at most half a second.
        if (!field->hasFocus()) {
            QApplication::setActiveWindow(view.get());
            (void)QTest::qWaitForWindowActive(view.get(), 500);
            field->setFocus();
            // Lets pending events of the focus change run before the text is selected.
            QCoreApplication::processEvents();
        }
        // The old text is cleared first, so the new number is not appended to it. Because each
        // valid number is written, typing "1,3" first stores 1 and then 1.3.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    ScopedPreferences prefs;
    FakeAlerts alerts;
    ManualScheduler clock;
    ProjectDocument document;
    int exports = 0;
    bool refuseCopy = false;
    QStringList copied;
    // Declared last and therefore destroyed first, while the document, the fakes and the
    // callbacks' targets still exist.
    std::unique_ptr<ResultsView> view;
};

// Loads a fresh Project on every call, so a test can change its copy freely. The path is joined at
// compile time, which requires the macro to be a string literal.
Project klas4b() { return gradedClassFromTruth(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json")); }

// Looks the column up by its exact title, so the tests do not depend on the column order. The
// result is -1 when no title matches.
qsizetype columnOf(const ResultsTable& table, const QString& title)
{
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].title == title)
            return i;
    return -1;
}

// The calculation on the class's own records, apart from the view's copy of the project.
ResultsReport reportOf(const Project& p, double norm)
{
    QList<ResultsQuestion> questions;
    for (const Question& q : p.questions)
        questions.append({q.number, q.maxPoints, q.category});
    QList<ResultsStudent> students;
    for (const Student& s : p.students) {
        ResultsStudent r{s.name, s.scores, s.notAttempted.value_or(QSet<QString>())};
        // A question marked as not attempted counts as 0 points and replaces any stored score.
        // Without this entry it would look like an answer that is not graded yet.
        for (const QString& n : r.notAttempted)
            r.scores.insert(n, 0);
        students.append(r);
    }
    return ResultsSummary::calculate(questions, students, norm);
}

// Compares the displayed text of both tables with the report, row by row and in the same order.
// The report must have been calculated with the same norm, because the Cito grade is taken from it
// as it stands. A failing ASSERT leaves this helper only; the calling test goes on.
void expectTablesMatch(const Page& page, const ResultsReport& report, ProvisionalGradeMethod method, double norm)
{
    const ResultsTable& questions = page.table("results-question-table");
    const qsizetype p = columnOf(questions, "P"), rit = columnOf(questions, "Rit");
    ASSERT_EQ(questions.rows.size(), report.questions.size());
    for (qsizetype i = 0; i < report.questions.size(); ++i) {
        const ResultsQuestionResult& q = report.questions[i];
        EXPECT_EQ(questions.rows[i][0].text, q.number);
        // Guards the dereferences below; a question without a P or Rit value stops the comparison
        // here.
        ASSERT_TRUE(q.pValue && q.ritValue) << qPrintable(q.number);
        EXPECT_EQ(questions.rows[i][p].text, dutch.toString(*q.pValue, 'f', 2)) << qPrintable(q.number);
        EXPECT_EQ(questions.rows[i][rit].text, dutch.toString(*q.ritValue, 'f', 2)) << qPrintable(q.number);
    }
    const ResultsTable& students = page.table("results-student-table");
    const qsizetype grade = columnOf(students, "Cijfer"), points = columnOf(students, "Punten");
    ASSERT_EQ(students.rows.size(), report.students.size());
    for (qsizetype i = 0; i < report.students.size(); ++i) {
        const ResultsStudentResult& s = report.students[i];
        ASSERT_TRUE(s.earnedPoints);
        // The report carries the Cito grade for its norm, while the standard grade has to be
        // calculated from the points.
        const auto expected = method == ProvisionalGradeMethod::cito
                                  ? s.citoGrade
                                  : ResultsSummary::provisionalGrade(*s.earnedPoints, s.maxPoints, norm, method);
        ASSERT_TRUE(expected);
        EXPECT_EQ(students.rows[i][0].text, s.name);
        EXPECT_EQ(students.rows[i][grade].text, dutch.toString(*expected, 'f', 1)) << qPrintable(s.name);
        // Compares two booleans, so the tone is checked both ways: a grade under 5.5 must be
        // marked and one from 5.5 up must not be.
        EXPECT_EQ(students.rows[i][grade].tone == ResultsCell::Tone::insufficient, *expected < 5.5) << qPrintable(s.name);
        EXPECT_EQ(students.rows[i][points].text, QString("%1/%2").arg(*s.earnedPoints).arg(s.maxPoints));
    }
}

} // namespace ResultsViewTest

using namespace ResultsViewTest;

TEST(ResultsView, ClassTablesMatchTheCalculation)
{
    const Project p = klas4b();
    // The list of sheet grades below has 24 entries and is matched to the rows by index.
    ASSERT_EQ(p.students.size(), 24);
    Page page(p);
    ASSERT_EQ(page.view->presentation().state, ResultsPresentation::State::results);
    expectTablesMatch(page, reportOf(p, 0.5), ProvisionalGradeMethod::cito, 0.5);

    // The standard method through the picker's right half, then N = 1.3 through the field.
    auto* picker = page.find<ResultsMethodPicker>("results-method");
    // The picker is a single widget that tells its halves apart by position; three quarters of the
    // width lies well inside the right one.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() * 3 / 4, picker->height() / 2));
    EXPECT_EQ(page.document.project().provisionalGradeMethod, ProvisionalGradeMethod::standard);
    page.typeNorm(QStringLiteral("1,3"));
    EXPECT_EQ(page.document.project().provisionalNorm, 1.3);
    expectTablesMatch(page, reportOf(p, 1.3), ProvisionalGradeMethod::standard, 1.3);

    // At N = 1 both methods give the grades of the class's own sheet.
    page.typeNorm(QStringLiteral("1"));
    // Fetched after typing, so the rows show the grades for N = 1. The standard method is still
    // selected from the step above.
    const ResultsTable& students = page.table("results-student-table");
    const QList<double> sheet{5.5, 5.9, 8.5, 5.1, 8.5, 7.0, 6.3, 8.1, 9.3, 7.8, 7.0, 4.0,
                              5.1, 8.9, 4.8, 9.3, 5.5, 6.6, 7.4, 9.3, 7.8, 5.9, 8.1, 3.3};
    for (qsizetype i = 0; i < sheet.size(); ++i)
        EXPECT_EQ(students.rows[i].last().text, dutch.toString(sheet[i], 'f', 1)) << i;
    EXPECT_EQ(page.find<ResultsMetricCard>("results-metric-1")->metric().value, "24/24");
    EXPECT_TRUE(page.find<QWidget>("results-categories")->isVisible());
}

TEST(ResultsView, NumbersAreDutchOnASystemInEnglish)
{
    // Must come before the Page, since QLocale() below takes the default locale of that moment,
    // here American English.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    Project p = klas4b();
    p.provisionalNorm = 1.0;
    Page page(p, QLocale());
    auto* field = page.find<WorkspaceNumberField>("results-nterm");
    // A whole N-term is shown with one decimal, while 1.25 further down keeps both of its
    // decimals.
    EXPECT_EQ(field->text(), "1,0");
    page.typeNorm(QStringLiteral("1,25"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(page.document.project().provisionalNorm, 1.25);
    EXPECT_EQ(field->text(), "1,25");
    // The expected number comes from the view's own presentation, so this line checks the notation
    // and not the calculation.
    EXPECT_EQ(page.table("results-student-table").rows[0].last().text, dutch.toString(*page.view->presentation().grades[0], 'f', 1));
    EXPECT_TRUE(page.find<ResultsMetricCard>("results-metric-2")->metric().value.contains(u','));
    // The class summary follows the teacher's English, numbers included.
    EXPECT_TRUE(page.find<QLabel>("results-summary-text")->text().startsWith("4B: average 15.63 points"))
        << qPrintable(page.find<QLabel>("results-summary-text")->text());
}

// The counter is compared with its value after construction, so the test does not fix how many
// derivations building the page takes. An edit, an undo and a changed summary template must each
// add exactly one.
TEST(ResultsView, DerivesOncePerChange)
{
    Page page(klas4b());
    const quint64 start = page.view->derivationCount();
    page.view->repaint();
    page.view->resize(900, 700);
    // Runs the pending layout and paint events, so any derivation they caused would be in the
    // count before it is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(page.view->derivationCount(), start) << "painting and resizing derive nothing";
    page.edit([](Project& p) { p.students[0].scores["1"] = 1; });
    EXPECT_EQ(page.view->derivationCount(), start + 1);
    page.document.undoStack().undo();
    EXPECT_EQ(page.view->derivationCount(), start + 2);
    // The template lives in the preferences and not in the project, so the view has to follow that
    // source too.
    page.prefs.preferences.setValue(TokenTemplates::summaryKey, QStringLiteral("{{class}}"));
    EXPECT_EQ(page.view->derivationCount(), start + 3);
    EXPECT_EQ(page.view->presentation().summary, "4B");
}

// The steps build on each other: the N-term of 2.0 left by the stepper is what the refused
// adoption must preserve, and the count of questions asked runs on to the end.
TEST(ResultsView, NormAndFinalisationWrites)
{
    Project p = klas4b();
    // This makes one student incomplete, which is the reason for the confirmations further down.
    p.students[0].scores.remove("1"); // one ungraded answer
    Page page(p);
    QUndoStack& undo = page.document.undoStack();
    const int steps = undo.count();

    // Out of range values never reach the project: typing 2,5 writes the 2 and no more, and
    // Return shows the stored value.
    auto* field = page.find<WorkspaceNumberField>("results-nterm");
    EXPECT_EQ(field->value(), 0.5);
    EXPECT_EQ(field->text(), "0,5");
    EXPECT_EQ(field->width(), 76);
    // The "2" is valid and written as one undo step. "2,5" is out of range and not written, so the
    // project keeps 2.0 while the field still shows the typed text.
    page.typeNorm(QStringLiteral("2,5"));
    EXPECT_EQ(page.document.project().provisionalNorm, 2.0) << "the field keeps to 0 ... 2";
    EXPECT_EQ(undo.count(), steps + 1);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "2,0");
    // The stepper goes by 0.1 and no step leaves the range.
    auto* up = page.find<QAbstractButton>("results-nterm-up");
    auto* down = page.find<QAbstractButton>("results-nterm-down");
    up->click();
    // At the upper limit a click must write nothing at all; even a write of the same value would
    // add an undo step.
    EXPECT_EQ(undo.count(), steps + 1);
    down->click();
    // The comparison is exact, so stepping by 0.1 must not leave a binary rounding remainder in
    // the project.
    EXPECT_EQ(page.document.project().provisionalNorm, 1.9);
    EXPECT_EQ(field->text(), "1,9");
    up->click();
    EXPECT_EQ(page.document.project().provisionalNorm, 2.0);
    // One step for the typed 2, one for 1.9 and one for the return to 2.0; the first click added
    // none.
    EXPECT_EQ(undo.count(), steps + 3);

    // The calculated N-term's button is the page's default one: filled with the analysis colour,
    // its label white.
    {
        auto* use = page.find<QPushButton>("results-use-calculated");
        // A disabled button may be painted in other colours, so the pixel checks need it enabled.
        ASSERT_TRUE(use->isEnabled());
        EXPECT_TRUE(use->isDefault());
        const QImage shot = use->grab().toImage();
        ASSERT_GT(shot.width(), 8);
        // Four pixels in at half height lies between the border and the label, so the sample shows
        // the bare fill.
        const QColor fill = shot.pixelColor(4, shot.height() / 2);
        const QColor tint = ResultsLook::tint();
        // The three channel differences are added up, and a total of 9, such as 3 per channel, is
        // tolerated.
        EXPECT_LE(std::abs(fill.red() - tint.red()) + std::abs(fill.green() - tint.green()) +
                      std::abs(fill.blue() - tint.blue()),
                  9)
            << fill.name().toStdString();
        // Counts the nearly white pixels on the middle row, which crosses the label. Smoothed
        // letter edges are darker, so one bright pixel is enough.
        int white = 0;
        for (int x = 0; x < shot.width(); ++x)
            white += shot.pixelColor(x, shot.height() / 2).lightness() > 235;
        EXPECT_GT(white, 0);
    }

    // Adopting the calculated N-term with an incomplete student asks; "Annuleer" changes nothing.
    page.alerts.answer = false;
    page.find<QAbstractButton>("results-use-calculated")->click();
    ASSERT_EQ(page.alerts.asked.size(), 1);
    EXPECT_TRUE(page.alerts.asked[0].startsWith(ResultsActions::normConfirmationTitle));
    EXPECT_EQ(page.document.project().provisionalNorm, 2.0);
    page.alerts.answer = true;
    page.find<QAbstractButton>("results-use-calculated")->click();
    EXPECT_EQ(page.document.project().provisionalNorm, page.view->presentation().report.calculatedNorm);
    // The set norm now equals the calculated one, so there is nothing left to adopt and the button
    // gives that as its reason.
    EXPECT_FALSE(page.find<QAbstractButton>("results-use-calculated")->isEnabled());
    EXPECT_EQ(disabledReason(page.find<QAbstractButton>("results-use-calculated")), "Deze norm is al ingesteld.");

    // Finalising with an ungraded answer asks; making provisional never asks and removes the flag.
    auto* status = page.find<QAbstractButton>("results-status");
    page.alerts.answer = false;
    status->click();
    // Two questions came from adopting the norm and this is the third. The accepted click below
    // makes four, and making the grades provisional keeps it at four.
    EXPECT_EQ(page.alerts.asked.size(), 3);
    EXPECT_EQ(page.document.project().gradesFinalized, std::nullopt);
    page.alerts.answer = true;
    status->click();
    EXPECT_EQ(page.document.project().gradesFinalized, true);
    // The label names what the next click does, not the current state.
    EXPECT_EQ(status->text(), "Cijfers voorlopig maken");
    EXPECT_EQ(page.find<ResultsMetricCard>("results-metric-4")->metric().title, "Gemiddeld cijfer");
    status->click();
    EXPECT_EQ(page.alerts.asked.size(), 4);
    EXPECT_EQ(page.document.project().gradesFinalized, std::nullopt) << "false is never stored";
    EXPECT_EQ(status->text(), "Cijfers vastleggen");
}

TEST(ResultsView, SummaryCopyAndPlainText)
{
    Project p = klas4b();
    // Tags and an ampersand in the class name must appear literally, which a label that detects
    // rich text would not guarantee.
    p.className = QStringLiteral("<b>4B</b> & co");
    Page page(p);
    auto* text = page.find<QLabel>("results-summary-text");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->text().startsWith("<b>4B</b> & co: gemiddeld ")) << qPrintable(text->text());
    auto* panel = page.find<QWidget>("results-summary");
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(page.copied.size(), 1);
    EXPECT_EQ(page.copied[0], text->text());
    EXPECT_TRUE(page.view->showsCopied());
    // The second click comes at 1000 ms. At 2000 ms the notice is still there, only 1000 ms after
    // that click, and at 2600 ms it is gone. The wait is therefore longer than 1000 ms and at most
    // 1600 ms, and a wait not restarted would have ended by 2000 ms.
    page.clock.advance(std::chrono::milliseconds(1000));
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
    page.clock.advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(page.view->showsCopied()) << "a second copy restarts the wait";
    page.clock.advance(std::chrono::milliseconds(600));
    EXPECT_FALSE(page.view->showsCopied());

    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
    // The clock does not move here, so it is the new summary text that ends the notice and not the
    // elapsed time.
    page.edit([](Project& p) { p.provisionalNorm = 1.0; });
    EXPECT_FALSE(page.view->showsCopied()) << "a changed text shows the copy action again";
    page.refuseCopy = true;
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(page.view->showsCopied());
}

// Covers a class without questions, a failed calculation that is then repaired, and a class with
// nothing graded. Each has its own Page, so no state carries over between them.
TEST(ResultsView, EmptyStatesAndActions)
{
    Project noQuestions = classProject({"A", "B"}, {});
    Page empty(noQuestions);
    EXPECT_TRUE(empty.find<QWidget>("results-no-questions")->isVisible());
    EXPECT_FALSE(empty.find<QWidget>("results-norm")->isVisible());
    EXPECT_FALSE(empty.find<QWidget>("results-export")->isVisible());

    Project p = klas4b();
    // This score is above the question's maximum, so the calculation fails and the failure panel
    // takes the place of the results.
    p.students[1].scores["3"] = 99;
    Page failed(p);
    EXPECT_TRUE(failed.find<QWidget>("results-failed")->isVisible());
    EXPECT_FALSE(failed.find<QWidget>("results-summary")->isVisible());
    // Repairing the score in the same page must bring the results back without the view being
    // rebuilt.
    failed.edit([](Project& p) { p.students[1].scores["3"] = 3; });
    EXPECT_FALSE(failed.find<QWidget>("results-failed")->isVisible());
    EXPECT_TRUE(failed.find<QWidget>("results-norm")->isVisible());

    auto* exportButton = failed.find<QAbstractButton>("results-export");
    exportButton->click();
    EXPECT_EQ(failed.exports, 1);
    // While recognition runs, exporting is blocked, and the button explains why.
    failed.view->setRecognizing(true);
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_EQ(disabledReason(exportButton), "Wacht tot de herkenning klaar is om te exporteren.");
    EXPECT_FALSE(failed.find<QWidget>("results-somtoday")->isEnabled());
    EXPECT_FALSE(failed.find<QWidget>("results-sign-in-check")->isVisible()) << "no account";

    // There is a question but no score. The summary is disabled with a reason here, whereas a
    // failed calculation hides it.
    Project ungraded = classProject({"A"}, {"1"});
    Page none(ungraded);
    EXPECT_FALSE(none.find<QWidget>("results-summary")->isEnabled());
    EXPECT_EQ(disabledReason(none.find<QWidget>("results-summary")), "Er zijn nog geen volledig nagekeken resultaten.");
    EXPECT_FALSE(none.find<QWidget>("results-categories")->isVisible());
}
