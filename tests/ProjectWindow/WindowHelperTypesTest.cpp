/*
 * Checks the small value types behind the project window: name ordering, removal questions,
 * progress tracks, the caches for page counts and overprint sheets, and the roll and flip effects
 * of the grading header. Several tests walk a local table of inputs and expected results. The
 * cache tests depend on their call order, because their counters tell how often work was really
 * done. The effect tests run without a clock: they pass in a phase from 0 to 1, or an elapsed
 * time, and read back the frame.
 */
#include "Zervikon/Model/Student.h"
#include "Zervikon/Model/StudentSort.h"
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"
#include "tests/support/PdfBuilder.h"

#include <gtest/gtest.h>

using namespace zv;

namespace WindowHelperTypesTest {

QByteArray pdfOf(int pages) { return test::buildPdf(QList<test::PdfPage>(pages)); }

// Lists the distinct numerators that a count-up to maximum shows, in order of appearance. It
// samples about a thousand phases and adds a value only when it differs from the last one, so the
// result gives the steps and not their duration.
QStringList countUpValues(qint64 maximum)
{
    const GradingScoreEffect effect{GradingScoreEffect::CountUp{maximum}};
    QStringList values;
    for (double phase = 0; phase < 1; phase += 0.001) {
        const GradingRollFrame f = effect.numeratorRoll(phase, QString::number(maximum), false);
        if (values.isEmpty() || values.last() != f.value)
            values.append(f.value);
    }
    // The loop stops short of 1, so the end state is sampled apart. If the loop had already
    // reached that value, removeDuplicates takes the extra entry out again.
    values.append(effect.numeratorRoll(1, QString::number(maximum), false).value);
    values.removeDuplicates();
    return values;
}

} // namespace WindowHelperTypesTest

using namespace WindowHelperTypesTest;

TEST(WindowHelperTypes, NameOrderByKeyWordThenWholeName)
{
    // The surname key is the last word alone: Bram Jansen precedes anna de vries because Jansen
    // comes before vries, while a key of "de vries" would turn that round. Equal keys fall back to
    // the whole name, so Anna precedes Bram within de Vries. A blank name goes first, digits
    // compare as numbers (2 before 10), and a name does not precede its equal, as sorting
    // requires.
    const struct {
        StudentSort sort;
        QString a, b;
        bool precedes;
    } cases[] = {
        {StudentSort::surname, "Anna de Vries", "Bram de Vries", true},
        {StudentSort::surname, "Bram de Vries", "Anna de Vries", false},
        {StudentSort::givenName, "Anna de Vries", "Bram Jansen", true},
        {StudentSort::surname, "Bram Jansen", "anna de vries", true},
        {StudentSort::givenName, "   ", "Anna", true},
        {StudentSort::givenName, "Jan 2", "Jan 10", true},
        {StudentSort::givenName, "Jan 10", "Jan 2", false},
        {StudentSort::surname, "Eva Smit", "Eva Smit", false},
        {StudentSort::workbook, "Zoë Abels", "Anna Bakker", true}, // last word, as surname
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudentSorting::precedes(c.sort, c.a, c.b), c.precedes) << c.a.toStdString() << " / " << c.b.toStdString();

    QList<Student> roster{Student::create("Bram de Vries"), Student::create("Anna de Vries"), Student::create("Cas Aalders"),
                          Student::create("Anna de Vries")};
    const QList<Student> bySurname = StudentSorting::ordered(roster, StudentSort::surname);
    QStringList names;
    for (const Student& s : bySurname)
        names << s.name;
    EXPECT_EQ(names, QStringList({"Cas Aalders", "Anna de Vries", "Anna de Vries", "Bram de Vries"}));
    // Equal names keep the project's order.
    EXPECT_EQ(bySurname[1].id, roster[1].id);
    // Workbook order returns the list as it came, although precedes() compares by last word for
    // that same sort.
    EXPECT_EQ(StudentSorting::ordered(roster, StudentSort::workbook), roster);
    const auto options = StudentSorting::options("Volgorde in Excel");
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[1], std::pair(QString("Voornaam"), StudentSort::givenName));
    EXPECT_EQ(options[2], std::pair(QString("Achternaam"), StudentSort::surname));
}

TEST(WindowHelperTypes, RemovalQuestionsAndLabels)
{
    EXPECT_EQ((BookletToRemove{3, {{PageRef{}}}}.title()), "Set 3 verwijderen?");
    EXPECT_EQ((BookletToRemove{3, {{PageRef{}}, {PageRef{}}}}.title()), "2 sets verwijderen?");
    EXPECT_EQ((FileToRemove{ImportedFileRemoval::studentWork(), "Leerlingwerk"}.question()), "Al het leerlingwerk verwijderen?");
    EXPECT_EQ((FileToRemove{ImportedFileRemoval::solution(), "Correctiemodel"}.question()), "Verwijder Correctiemodel?");
    // A scan page carries its display number, so 7 stays 7, while a reference row holds a
    // zero-based index, so 0 is shown as page 1.
    EXPECT_EQ((PageToRemove{PageToRemove::Scan{PageRef{}, 7}}.title()), "Pagina 7 verwijderen?");
    EXPECT_EQ((PageToRemove{ReferencePageRow{InputKind::solution, 0}}.title()), "Pagina 1 verwijderen?");
    EXPECT_EQ(inputKindTitle(InputKind::exercise), "Toetsopgaven");
    EXPECT_EQ(inputKindDocumentSymbol(InputKind::workbook), "tablecells");
    EXPECT_EQ(progressTrackLabel(WorkStep::analysis, true), "Totale opmerkingenvoortgang");
    EXPECT_EQ(progressTrackLabel(WorkStep::analysis, false), "Totale zervikvoortgang");

    // The toolbar step leads: while it differs from the content, its own pending counts show.
    const WorkspaceCompletionEvent done{WorkStep::linking, QDateTime::fromSecsSinceEpoch(100)};
    const auto pending = [](WorkStep) { return ProgressCounts{1, 9}; };
    EXPECT_EQ(progressTrack(WorkStep::linking, WorkStep::assignment, {4, 4}, false, done, pending).counts, (ProgressCounts{1, 9}));
    const ProgressTrackShown same = progressTrack(WorkStep::linking, WorkStep::linking, {4, 4}, false, done, pending);
    EXPECT_EQ(same.counts, (ProgressCounts{4, 4}));
    EXPECT_EQ(same.label, "Totale koppelvoortgang");
    EXPECT_EQ(same.completion, done.started);
    EXPECT_FALSE(progressTrack(WorkStep::marking, WorkStep::marking, {}, false, done, pending).completion);
}

TEST(WindowHelperTypes, ReferencePageCountsKeepTheLastTwoDocuments)
{
    // Walks the cache past its limit of two. After one and two, opened() is 2; three makes it 3
    // and pushes one out; asking for one again makes it 4. Unreadable bytes count as 0 pages.
    ReferencePageCounts counts;
    EXPECT_EQ(counts.pageCount(std::nullopt), 0);
    EXPECT_EQ(counts.size(), 0);
    const QByteArray one = pdfOf(1), two = pdfOf(2), three = pdfOf(3);
    EXPECT_EQ(counts.pageCount(one), 1);
    EXPECT_EQ(counts.pageCount(two), 2);
    EXPECT_EQ(counts.pageCount(QByteArray(two)), 2); // a copy of the same bytes opens nothing
    EXPECT_EQ(counts.opened(), 2u);
    EXPECT_EQ(counts.pageCount(three), 3);
    EXPECT_EQ(counts.size(), 2);
    EXPECT_EQ(counts.pageCount(one), 1);
    EXPECT_EQ(counts.opened(), 4u); // the first was dropped and opens again
    EXPECT_EQ(counts.pageCount(QByteArray("not a pdf")), 0);
    EXPECT_EQ(counts.size(), 2);
}

TEST(WindowHelperTypes, OverprintSheetsAreComputedOncePerScanState)
{
    OverprintSheetCache cache;
    int computed = 0;
    const auto compute = [&](const ScanFile&) {
        ++computed;
        return QList<OverprintSheet>{OverprintSheet{}};
    };
    ScanFile scan(QUuid::createUuid(), "a.pdf", QByteArray("bytes"));
    cache.sheets(scan, compute);
    cache.sheets(scan, compute);
    EXPECT_EQ(computed, 1);
    // The same scan with other removed pages is a new state. A cache that looked at the id alone
    // would keep serving sheets for the old pages.
    scan.removedPageIndices = QSet<qint64>{1};
    cache.sheets(scan, compute);
    EXPECT_EQ(computed, 2);
    cache.retainScans({});
    EXPECT_EQ(cache.size(), 0);
}

TEST(GradingHeaderEffects, HeadingRollsByPositionInTheSidebar)
{
    using P = GradingHeadingPosition;
    const auto value = [](QString id, std::optional<P> position, std::optional<P> sidebar, QString title = {}) {
        return GradingHeadingValue{id, title.isEmpty() ? "Titel " + id : title, position, sidebar};
    };
    // Positions compare by their first number and then by the second, so {0, 9} lies before {1,
    // 0}. The header position decides when the sidebar positions are equal. There is no direction,
    // and so no roll, when the id or the title stays the same, when the old position is absent or
    // when the positions are equal.
    const struct {
        GradingHeadingValue from, to;
        std::optional<bool> forward;
    } cases[] = {
        {value("a", P{0, 1}, P{0, 1}), value("b", P{0, 4}, P{0, 4}), true},
        {value("b", P{0, 4}, P{0, 4}), value("a", P{0, 1}, P{0, 1}), false},
        {value("a", P{1, 0}, P{0, 9}), value("b", P{0, 5}, P{1, 0}), true},  // sidebar positions decide
        {value("a", P{0, 1}, P{2, 2}), value("b", P{0, 5}, P{2, 2}), true},  // equal sidebar: header positions
        {value("a", P{0, 5}, P{2, 2}), value("b", P{0, 1}, P{2, 2}), false},
        {value("a", P{0, 1}, P{0, 1}), value("a", P{0, 3}, P{0, 3}, "Ander"), std::nullopt}, // same id
        {value("a", P{0, 1}, {}, "Zelfde"), value("b", P{0, 3}, {}, "Zelfde"), std::nullopt}, // same title
        {value("a", {}, {}), value("b", P{0, 3}, {}), std::nullopt},
        {value("a", P{0, 3}, {}), value("b", P{0, 3}, {}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.to.rollsForward(c.from), c.forward) << c.from.title.toStdString() << " -> " << c.to.title.toStdString();

    const GradingHeadingValue a = value("a", P{0, 1}, P{0, 1}), b = value("b", P{0, 2}, P{0, 2});
    EXPECT_FALSE(GradingHeading::transitionAfterChange(a, b, true));
    const auto t = GradingHeading::transitionAfterChange(a, b, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->previous, a.title);
    // An interrupted roll starts again from the title that was showing.
    const GradingHeadingValue c = value("c", P{0, 3}, P{0, 3});
    const auto again = GradingHeading::transitionAfterChange(b, c, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->previous, b.title);
    EXPECT_NE(again->id, t->id);

    // Without an elapsed time no roll is running, which is the finished phase 1. A time of 0.09 is
    // halfway, so a roll takes 0.18, and later times are held at 1.
    EXPECT_EQ(GradingHeading::phase(std::nullopt), 1);
    EXPECT_DOUBLE_EQ(GradingHeading::phase(0.09), 0.5);
    EXPECT_EQ(GradingHeading::phase(1.0), 1);
    const GradingRollFrame half = GradingHeading::frame(b, t, 0.5);
    EXPECT_EQ(half.previous, a.title);
    // The first offset belongs to the old title, the second to the new one. At phase 0.5 and
    // height 20 the old title has moved 0.5 * 20 to -10, and the new one is still 10 from its
    // place.
    EXPECT_EQ(GradingHeading::offsets(half, 20), (GradingHeading::RollOffsets{-10.0, 10.0}));
    EXPECT_FALSE(GradingHeading::frame(b, t, 1).previous);
    EXPECT_EQ(GradingHeading::offsets(GradingHeading::frame(b, std::nullopt, 1), 20), (GradingHeading::RollOffsets{}));
    // Backward mirrors the signs: at phase 0.25 the old value stands at 0.25 * 20 = 5 and the new
    // one at -0.75 * 20 = -15.
    const GradingRollFrame backward{"x", QString("y"), 0.25, false};
    EXPECT_EQ(GradingHeading::offsets(backward, 20), (GradingHeading::RollOffsets{5.0, -15.0}));
}

TEST(GradingHeaderEffects, NumeratorFlipsAndCountsUp)
{
    // A small maximum counts by one and starts at 1, not 0. Forty is reached in 16 steps of 2.5,
    // rounded down: 2.5 gives 2, then 5, then 7.5 gives 7.
    EXPECT_EQ(countUpValues(5), QStringList({"1", "2", "3", "4", "5"}));
    const QStringList forty = countUpValues(40);
    EXPECT_EQ(forty.size(), 16);
    EXPECT_EQ(forty.mid(0, 3), QStringList({"2", "5", "7"}));
    EXPECT_EQ(forty.last(), "40");

    const GradingScoreEffect flip{GradingScoreEffect::Flip{"3/5", true}};
    EXPECT_EQ(flip.numeratorRoll(0.3, "4", false), (GradingRollFrame{"4", QString("3"), 0.3, true}));
    EXPECT_EQ(flip.numeratorRoll(0.3, "4", true), (GradingRollFrame{"4", std::nullopt, 1, true}));
    EXPECT_EQ(flip.numeratorRoll(1, "4", false), (GradingRollFrame{"4", std::nullopt, 1, true}));
    EXPECT_EQ((GradingScoreEffect{GradingScoreEffect::CountUp{0}}.numeratorRoll(0.5, "0", false).previous), std::nullopt);
    EXPECT_EQ((GradingScoreEffect{GradingScoreEffect::WhitePulse{}}.numeratorRoll(0.5, "2", false).value), "2");
}

TEST(GradingHeaderEffects, UnanimatedScoreChangesFlip)
{
    const GradingBadgeSelection answer{QUuid::createUuid(), QUuid::createUuid()};
    const auto snap = [&](std::optional<qint64> points, QString label, qint64 maximum = 5,
                          GradingMethod method = GradingMethod::deductive) {
        return GradingBadgeSnapshot{answer, label, points, maximum, false, std::nullopt, method};
    };
    // Reduces an effect to its direction: true for forward, false for backward, empty for no flip.
    // std::get throws if the effect is of another kind, which fails the test too.
    const auto flipOf = [](const GradingBadgeSnapshot& from, const GradingBadgeSnapshot& to) -> std::optional<bool> {
        const auto effect = to.flipForUnanimatedChange(from);
        if (!effect)
            return std::nullopt;
        return std::get<GradingScoreEffect::Flip>(effect->effect).forward;
    };
    EXPECT_EQ(flipOf(snap(2, "2/5"), snap(4, "4/5")), true);
    EXPECT_EQ(flipOf(snap(4, "4/5"), snap(2, "2/5")), false);
    // The removed score counts as the deductive start value, 5 here. That equals the old 5, and a
    // flip without a rise in points runs backward.
    EXPECT_EQ(flipOf(snap(5, "5/5"), snap(std::nullopt, "–/5")), false); // removed score, deductive start 5
    EXPECT_EQ(std::get<GradingScoreEffect::Flip>(snap(4, "4/5").flipForUnanimatedChange(snap(2, "2/5"))->effect).previous, "2/5");
    EXPECT_EQ(flipOf(snap(2, "2/5"), snap(4, "4/6", 6)), std::nullopt); // the maximum changed
    GradingBadgeSnapshot other = snap(4, "4/5");
    other.selection.student = QUuid::createUuid();
    EXPECT_EQ(flipOf(snap(2, "2/5"), other), std::nullopt);
    GradingBadgeSnapshot withEvent = snap(4, "4/5");
    withEvent.eventID = QUuid::createUuid();
    EXPECT_EQ(flipOf(snap(2, "2/5"), withEvent), std::nullopt);
    EXPECT_EQ(flipOf(snap(2, "2/5"), snap(2, "2/5")), std::nullopt);
    // The points stay 0 while the label and the flag change. That still flips, and backward, as
    // the points do not rise.
    GradingBadgeSnapshot notAttempted = snap(0, "N/5", 5, GradingMethod::additive);
    notAttempted.notAttempted = true;
    EXPECT_EQ(flipOf(snap(0, "0/5", 5, GradingMethod::additive), notAttempted), false);
}
