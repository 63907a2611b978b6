/*
 * Turns a project's pupils, questions and scores into an xlsx file whose totals, grades and
 * statistics are live formulas, not computed values. exportGeneratedWorkbook filters and checks
 * the input first, members then writes the XML text of the package parts, and the zip writer packs
 * them. The first sheet holds the scores and the second a table from points to grades, which reads
 * its maximum and norm from the first. One ScoresLayout fixes the rows and columns, so cells,
 * merged ranges and conditional formats agree on positions. Cells refer to their formatting by
 * position in the list that styles() writes.
 */
#include "Zervikon/Spreadsheet/GeneratedWorkbook.h"

#include "Platform/Zip/ZipArchive.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/SummaryColumns.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"

#include <QLocale>
#include <QSet>

#include <cmath>

namespace zv::GeneratedAssessmentWorkbook {

namespace {

const QString mainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
// Serves twice: as the namespace of the r: prefix in workbook.xml, and as the stem of relationship
// types, to which "/officeDocument", "/worksheet" and "/styles" are appended.
const QString relationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString packageRelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString contentTypesNamespace = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");

// For element content, not for attributes: quotes stay as they are.
QString escaped(const QString& text)
{
    QString out = text;
    // The ampersand must go first. Replaced after "<", it would hit the entity just written and
    // turn "a<b" into "a&amp;lt;b".
    out.replace(u'&', QLatin1String("&amp;"));
    out.replace(u'<', QLatin1String("&lt;"));
    out.replace(u'>', QLatin1String("&gt;"));
    return out;
}

// Replaces every {NAME} of a template.
QString filled(QString pattern, const QList<std::pair<const char*, QString>>& values)
{
    // The replacements run one after another, so a value that itself holds a later {NAME} is
    // expanded too. Placeholders without a value stay in the text.
    for (const auto& [name, value] : values)
        pattern.replace(u'{' + QLatin1String(name) + u'}', value);
    return pattern;
}

// Writes three rules for a range: below `a`, from `a` up to `b`, and from `b`. `r` is the
// reference as seen from the range's top left cell, and Excel moves its relative parts along for
// the other cells. `priority` is shared with the caller and goes up by three, which keeps the
// numbers unique within the sheet.
QString colorRules(const QString& range, const QString& r, const QString& a, const QString& b, int& priority)
{
    QString out = QStringLiteral("<conditionalFormatting sqref=\"") + range + QStringLiteral("\">");
    // ISNUMBER keeps blank results uncoloured: Excel ranks text above numbers in a comparison, so
    // a formula returning "" would otherwise pass the >= test of the last band.
    const QString formulas[] = {QStringLiteral("AND(ISNUMBER(%1),%1<%2)").arg(r, a),
                                QStringLiteral("AND(ISNUMBER(%1),%1>=%2,%1<%3)").arg(r, a, b),
                                QStringLiteral("AND(ISNUMBER(%1),%1>=%2)").arg(r, b)};
    // `d` is also the dxfId: entries 1 to 3 of the dxfs in styles() are the fills for the low,
    // middle and high band. Entry 0 is a font colour and is not meant for bands.
    for (int d = 1; d <= 3; ++d)
        out += QStringLiteral("<cfRule type=\"expression\" dxfId=\"%1\" priority=\"%2\"><formula>%3</formula></cfRule>")
                   .arg(d)
                   .arg(priority++)
                   .arg(escaped(formulas[d - 1]));
    return out + QStringLiteral("</conditionalFormatting>");
}

} // namespace

// Column letters for a number counted from 1. The letters have no zero digit, hence the "- 1" in
// both steps: 28 gives 27 % 26 = 1, "B", then 27 / 26 = 1, "A", so "AB"; 26 gives "Z" and stops.
// Zero or less gives an empty string.
QString column(int number)
{
    QString out;
    while (number > 0) {
        out.prepend(QChar(u'A' + (number - 1) % 26));
        number = (number - 1) / 26;
    }
    return out;
}

// Writes the string inside the cell itself, so the package needs no shared strings part. xml:space
// keeps leading and trailing spaces.
QString text(const QString& reference, const QString& value, int style)
{
    // The value is filled in last on purpose: arg() searches the whole text again at each call, so
    // a "%2" typed in a name would be taken for a placeholder if it came in earlier.
    return QStringLiteral("<c r=\"%1\" s=\"%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>")
        .arg(reference)
        .arg(style)
        .arg(escaped(value));
}

// `f` comes without a leading "=". No cached result is written, so the cell depends on the full
// calculation on load that workbook.xml asks for.
QString formula(const QString& reference, const QString& f, int style)
{
    return QStringLiteral("<c r=\"%1\" s=\"%2\"><f>%3</f></c>").arg(reference).arg(style).arg(escaped(f));
}

// `value` goes in unescaped and must already be a number in XML form, with a decimal point, as
// QString::number and realText give it.
QString number(const QString& reference, const QString& value, int style)
{
    return QStringLiteral("<c r=\"%1\" s=\"%2\"><v>%3</v></c>").arg(reference).arg(style).arg(value);
}

QString row(int number, const QStringList& cells, double height)
{
    return QStringLiteral("<row r=\"%1\" ht=\"%2\" customHeight=\"1\">").arg(number).arg(realText(height)) +
           cells.join(QString()) + QStringLiteral("</row>");
}

// The shortest text that reads back as the same double, with ".0" added to whole numbers: 24
// becomes "24.0", 0.5 stays "0.5". Exponent forms such as "1e+20" and non-finite values are left
// alone.
QString realText(double value)
{
    QString t = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !t.contains(u'.') && !t.contains(u'e'))
        t += QStringLiteral(".0");
    return t;
}

// Grade formula for the points cell `p`, the maximum `m` and the norm term `n`. The main line is
// 9*p/m+n; for n other than 1 it is bounded by lines through grade 1 at zero points and grade 10
// at the maximum. With m = 40, n = 2 and p = 2 the main line gives 2.45, but the lower bound
// 1+2*(9/40)*2 = 1.9 is smaller and wins. The result is blank without points or with a zero
// maximum.
QString citoFormula(const QString& p, const QString& m, const QString& n)
{
    const QString base = QStringLiteral("9*(%1/%2)+%3").arg(p, m, n);
    // `start` and `end` must end in a product and stay without outer brackets. The "*2" and "*0.5"
    // pasted behind them below then change only the slope, not the 1 or the 10.
    const QString start = QStringLiteral("1+%1*(9/%2)").arg(p, m);
    const QString end = QStringLiteral("10-(%2-%1)*(9/%2)").arg(p, m);
    return QStringLiteral("IF(OR(%1=\"\",%2=0),\"\",ROUND(IF(%3=1,%4,IF(%3>1,MIN(%4,%5*2,%6*0.5),MAX(%4,%5*0.5,%6*2))),1))")
        .arg(p, m, n, base, start, end);
}

// Estimates the height for a wrapped comment by laying out its words, since Excel does not fit row
// heights to merged cells by itself. An empty comment still counts as one line: ceil(12.65 * 1.12)
// + 6 = 21, raised to the minimum of 24. Two lines give 29 + 6 = 35.
double rowHeight(const QString& comment)
{
    // Arial 11 pt within 336 pt: about 61 characters a line, 12.65 pt a line.
    constexpr double lineHeight = 12.65;
    constexpr int perLine = 61;
    int lines = 0;
    for (const QString& paragraph : comment.split(u'\n')) {
        int used = 0;
        int count = 1;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const int w = int(word.size());
            if (used == 0) {
                used = w;
            } else if (used + 1 + w <= perLine) {
                used += 1 + w;
            } else {
                ++count;
                used = w;
            }
            // A word longer than a line is broken over several: 130 characters leave 69, then 8,
            // and add two lines. `used` keeps the remainder, so the next word can join it.
            while (used > perLine) {
                ++count;
                used -= perLine;
            }
        }
        lines += count;
    }
    const double h = lines * lineHeight;
    // The 12 percent and 6 points are slack for lines that wrap earlier than estimated. Excel
    // accepts no row much higher than 409 points.
    return std::min(std::max(std::ceil(h * 1.12) + 6, 24.0), 409.0);
}

// The category columns, left to right. One question with an RTTI category is enough to bring in
// all four of that set, even those without questions, and they come first. Other categories follow
// in order of first appearance, without repeats; questions with none add nothing.
QStringList categoryList(const QList<ResultsQuestion>& questions)
{
    QStringList out;
    if (std::any_of(questions.cbegin(), questions.cend(), [](const ResultsQuestion& q) { return parseRTTICategory(q.category).has_value(); }))
        out << QStringLiteral("R") << QStringLiteral("T1") << QStringLiteral("T2") << QStringLiteral("I");
    QSet<QString> others;
    for (const ResultsQuestion& q : questions)
        if (q.category && !q.category->isEmpty() && !parseRTTICategory(q.category) && !others.contains(*q.category)) {
            others.insert(*q.category);
            out << *q.category;
        }
    return out;
}

namespace {

using Fill = QList<std::pair<const char*, QString>>;

// Where the scores sheet puts things: pupil rows from 5, the points of question j in X(j) from
// D, then the total (T), the grade (U, merged with V), the category columns K(i), the comments (O
// to O6) and the assignment status (Z); the last pupil row is followed by the row `e`, the
// P-values (`p`) and the Rit-values (`t`).
struct ScoresLayout {
    // With 3 questions, 4 categories and 2 pupils: points in D to F, L = F, T = G, U = H, V = I,
    // categories in J to M, O = N, O6 = T and Z = U; e = 6, p = 7 and t = 8. One pupil without
    // pages is enough to switch on the status column.
    ScoresLayout(const QList<Student>& students, const QList<ResultsQuestion>& questions, const QStringList& categories)
        : q(int(questions.size())), k(int(categories.size())), n(int(students.size())),
          status(std::any_of(students.cbegin(), students.cend(), [](const Student& s) { return s.pages.isEmpty(); })),
          L(column(q + 3)), T(column(q + 4)), U(column(q + 5)), V(column(q + 6)), O(column(q + 7 + k)),
          O6(column(q + 13 + k)), Z(column(q + 14 + k)), e(QString::number(n + 4)), p(QString::number(n + 5)),
          t(QString::number(n + 6))
    {
    }

    QString X(int j) const { return column(4 + j); }
    QString K(int i) const { return column(q + 7 + i); }
    // A formula template with `more` filled in first, then the layout's columns and rows.
    QString f(const char* pattern, const Fill& more = {}) const
    {
        // The pattern is decoded as UTF-8 below because one of them holds an en dash.
        const Fill names{{"L", L}, {"T", T}, {"U", U}, {"V", V}, {"O", O}, {"e", e}, {"p", p}, {"t", t}};
        return filled(filled(QString::fromUtf8(pattern), more), names);
    }

    // These three must stay declared before the strings: members are initialised in order of
    // declaration, and the column letters and row numbers are computed from them.
    int q, k, n;
    bool status;
    QString L, T, U, V, O, O6, Z;
    QString e, p, t;
};

// Rows 1 to 4: the title, the maxima and their total, the categories and the question numbers,
// with the share of each question and category in the total.
QString scoresHeaderRows(const ScoresLayout& a, const QString& title, const QList<ResultsQuestion>& questions,
                         const QStringList& categories, double norm)
{
    const QString& T = a.T;
    const QString& U = a.U;
    const QString& V = a.V;
    const QString& O = a.O;
    QStringList r1{text(QStringLiteral("A1"), title, 7), text(T + u'1', QStringLiteral("Totaal"), 1),
                   text(U + u'1', QStringLiteral("Norm (std.)"), 1), text(V + u'1', QStringLiteral("Norm (ber.)"), 1),
                   text(O + u'1', QStringLiteral("Opmerkingen"), 1)};
    // The norm in U2 is the one the grades use, so a user can change it there. V2 is a suggestion
    // that no grade reads, derived from the 90th percentile of the totals: with a maximum of 40
    // and a percentile of 30 it shows 2-2*30/40 = 0.5. It stays blank without totals, where
    // PERCENTILE would give an error.
    QStringList r2{formula(T + u'2', a.f("SUM(D2:{L}2)"), 1), number(U + u'2', realText(norm), 8),
                   formula(V + u'2', a.f("IF(OR(COUNT(${T}$5:${T}${e})=0,${T}$2=0),\"\",2-2*PERCENTILE(${T}$5:${T}${e},0.9)/${T}$2)"), 8)};
    QStringList r3{text(T + u'3', QStringLiteral("Punten"), 1), text(U + u'3', QStringLiteral("Cijfer"), 1)};
    QStringList r4;
    for (int j = 0; j < a.q; ++j) {
        const ResultsQuestion& question = questions.at(j);
        r1 << formula(a.X(j) + u'1', a.f("IF(${T}$2=0,\"\",{X}2/${T}$2)", {{"X", a.X(j)}}), 9);
        r2 << number(a.X(j) + u'2', QString::number(question.maxPoints), 1);
        const auto rtti = parseRTTICategory(question.category);
        // Row 3 is what the category formulas compare with the headings in row 1, so a recognised
        // RTTI category is written in its standard form, not as the question spells it.
        r3 << text(a.X(j) + u'3', rtti ? rawValueString(*rtti) : question.category.value_or(QString()), 1);
        r4 << text(a.X(j) + u'4', question.number, 1);
    }
    for (int i = 0; i < a.k; ++i) {
        r1 << text(a.K(i) + u'1', categories.at(i), 1);
        r3 << formula(a.K(i) + u'3', a.f("IF(${T}$2=0,0,{K}4/${T}$2)", {{"K", a.K(i)}}), 9);
        // Sums the maxima of the questions in this category. SUMIF treats *, ? and ~ as wildcards,
        // so they get a tilde in front; "~" goes first, or the added tildes would be doubled.
        // "Wat?" becomes "=Wat~?". The leading "=" makes a name such as "<5" a text to match, not
        // a comparison.
        r4 << formula(a.K(i) + u'4',
                      a.f("SUMIF($D$3:${L}$3,\"=\"&SUBSTITUTE(SUBSTITUTE(SUBSTITUTE({K}1,\"~\",\"~~\"),\"*\",\"~*\"),\"?\",\"~?\"),$D$2:${L}$2)",
                          {{"K", a.K(i)}}),
                      1);
    }
    if (a.status)
        r4 << text(a.Z + u'4', QStringLiteral("Toewijzingsstatus"), 1);
    return row(1, r1, 24) + row(2, r2, 24) + row(3, r3, 24) + row(4, r4, 24);
}

// The row of pupil `i`: number, name, points, total, grade, category shares, comment and status.
QString scoresPupilRow(const ScoresLayout& a, int i, const Student& s, const QList<ResultsQuestion>& questions,
                       ProvisionalGradeMethod method)
{
    const QString& T = a.T;
    const QString& U = a.U;
    const QString r = QString::number(i + 5);
    const Fill rv{{"r", r}};
    QStringList cells{number(u'A' + r, QString::number(i + 1), 0), text(u'C' + r, s.name, 0)};
    for (int j = 0; j < a.q; ++j) {
        const QString& label = questions.at(j).number;
        // A question marked as not attempted shows "N" even if a score is stored for it. A
        // question with neither gets an empty text, which the formulas see as not yet marked.
        if (s.isNotAttempted(label))
            cells << text(a.X(j) + r, QStringLiteral("N"), 10);
        else if (const auto it = s.scores.constFind(label); it != s.scores.constEnd())
            cells << number(a.X(j) + r, QString::number(*it), 10);
        else
            cells << text(a.X(j) + r, QString(), 10);
    }
    // The total appears once the pupil has a name and each question holds a number or an "N". With
    // 5, N and blank the counts give 1 + 1 against 3 columns, so it stays blank. SUM skips text,
    // so an "N" adds nothing.
    cells << formula(T + r, a.f("IF(OR(C{r}=\"\",COUNT(D{r}:{L}{r})+COUNTIF(D{r}:{L}{r},\"N\")<>COLUMNS(D{r}:{L}{r})),\"\",SUM(D{r}:{L}{r}))", rv), 10);
    // The other method is a straight line from the norm at zero points to 10 at the maximum, kept
    // within 1 and 10: 20 of 40 points with norm 1 gives 0.5*9+1 = 5.5. Both methods round to one
    // decimal and fix row 2 with "$".
    const QString grade = method == ProvisionalGradeMethod::cito
                              ? citoFormula(T + r, u'$' + T + QStringLiteral("$2"), u'$' + U + QStringLiteral("$2"))
                              : a.f("IF(OR({T}{r}=\"\",${T}$2=0),\"\",ROUND(MAX(1,MIN(10,{T}{r}/${T}$2*(10-${U}$2)+${U}$2)),1))", rv);
    cells << formula(U + r, grade, 3);
    for (int c = 0; c < a.k; ++c) {
        // The same wildcard escaping as in the header row. Row 1 is fixed because the headings
        // stay there for all pupils.
        const QString crit = filled(QStringLiteral("\"=\"&SUBSTITUTE(SUBSTITUTE(SUBSTITUTE({K}$1,\"~\",\"~~\"),\"*\",\"~*\"),\"?\",\"~?\")"),
                                    {{"K", a.K(c)}});
        // The pupil's share of the category's points. "n.v.t." marks a category worth no points,
        // and the cell stays blank until each of its questions has a score of zero or more or an
        // "N". For maxima 4 and 6, a 3 and an "N" give 3/10, shown as 30%.
        cells << formula(a.K(c) + r,
                         a.f("IF($C{r}=\"\",\"\",IF({K}$4=0,\"n.v.t.\",IF(COUNTIFS($D$3:${L}$3,{crit},D{r}:{L}{r},\">=0\")+COUNTIFS($D$3:${L}$3,{crit},D{r}:{L}{r},\"N\")<>COUNTIF($D$3:${L}$3,{crit}),\"\",SUMIF($D$3:${L}$3,{crit},D{r}:{L}{r})/{K}$4)))",
                             {{"crit", crit}, {"K", a.K(c)}, {"r", r}}),
                         4);
    }
    cells << text(a.O + r, s.generalComment.value_or(QString()), 6);
    if (a.status)
        if (const auto st = s.assignmentStatusForExport())
            cells << text(a.Z + r, *st, 0);
    // Pupil 0 stands in row 5, under the four header rows. The height is set from the comment
    // because its cell is merged over seven columns.
    return row(i + 5, cells, rowHeight(s.generalComment.value_or(QString())));
}

// The P-value and Rit-value rows under the pupils, with the class summary.
QString scoresStatisticsRows(const ScoresLayout& a, ProvisionalGradeMethod method)
{
    const QString& T = a.T;
    const QString& U = a.U;
    const QString& O = a.O;
    const QString& p = a.p;
    const QString& t = a.t;
    QStringList rp{text(u'C' + p, QStringLiteral("P-waarde"), 1)};
    QStringList rt{text(u'C' + t, QStringLiteral("Rit-waarde"), 1)};
    for (int j = 0; j < a.q; ++j) {
        const Fill xv{{"X", a.X(j)}};
        // Mean score divided by the maximum. AVERAGE skips text, so pupils with "N" or a blank do
        // not count: 2, 4 and N with a maximum of 4 give 3/4 = 0.75.
        rp << formula(a.X(j) + p, a.f("IF(OR(COUNT({X}5:{X}{e})=0,{X}2=0),\"\",AVERAGE({X}5:{X}{e})/{X}2)", xv), 11);
        // Compares the mean grade of pupils with full marks with that of pupils with zero, divided
        // by the spread of the grades and weighted by SQRT(P*(1-P)), where P is the cell in the
        // row above. IFERROR gives 0 if one of the groups is empty or all grades are equal. Fewer
        // than two scores leave it blank.
        rt << formula(a.X(j) + t,
                      a.f("IF(COUNT({X}5:{X}{e})<2,\"\",IFERROR((AVERAGEIF({X}5:{X}{e},{X}2,${U}$5:${U}${e})-AVERAGEIF({X}5:{X}{e},0,${U}$5:${U}${e}))/STDEVP(${U}$5:${U}${e})*SQRT({X}{p}*(1-{X}{p})),0))", xv),
                      11);
    }
    rp << formula(T + p, a.f("IF(COUNT(${T}$5:${T}${e})=0,\"\",AVERAGE(${T}$5:${T}${e}))"), 11)
       << formula(U + p, a.f("IF(COUNT(${U}$5:${U}${e})=0,\"\",AVERAGE(${U}$5:${U}${e}))"), 8)
       << text(O + p, QStringLiteral("Klassamenvatting"), 1);
    const QString label = method == ProvisionalGradeMethod::cito ? QStringLiteral("Cito-norm") : QStringLiteral("Standaard-norm");
    // Grades are rounded to one decimal, so "<5.45" counts 5.4 as a fail and 5.5 not, without
    // depending on how the decimal is stored. The sentence starts with the title in A1 and follows
    // later changes of the norm in U2.
    rt << formula(O + t,
                  a.f("IF(COUNT(${U}$5:${U}${e})=0,\"\",A1&\": gemiddeld \"&ROUND({T}{p},2)&\" punten met N=\"&${U}$2&\" ({label}) gemiddeld \"&ROUND({U}{p},1)&\" met \"&COUNTIF(${U}$5:${U}${e},\"<5.45\")&\"/\"&COUNT(${U}$5:${U}${e})&\" onvoldoende\")",
                      {{"label", label}}),
                  12);
    // Each of the two blocks spans two category columns, so four are needed. scoresMergedRanges
    // tests the same condition and must change along with this one.
    if (a.k >= 4) {
        rp << text(a.K(0) + p, QStringLiteral("Onvoldoendes"), 1) << text(a.K(2) + p, QStringLiteral("Spreiding"), 1);
        rt << formula(a.K(0) + t, a.f("IF(COUNT(${U}$5:${U}${e})=0,\"\",COUNTIF(${U}$5:${U}${e},\"<5.45\")&\"/\"&COUNT(${U}$5:${U}${e}))"), 1)
           << formula(a.K(2) + t,
                      a.f("IF(COUNT(${U}$5:${U}${e})=0,\"\",TEXT(MIN(${U}$5:${U}${e}),\"0.0\")&\"\u2013\"&TEXT(MAX(${U}$5:${U}${e}),\"0.0\"))"), 1);
    }
    return row(a.n + 5, rp, 24) + row(a.n + 6, rt, 24);
}

// The ranges must not overlap, or Excel reports the file as damaged. A merged range shows its top
// left cell, which is why the row builders put the values there.
QStringList scoresMergedRanges(const ScoresLayout& a)
{
    const QString& T = a.T;
    const QString& U = a.U;
    const QString& V = a.V;
    const QString& O = a.O;
    const QString& O6 = a.O6;
    const QString& p = a.p;
    const QString& t = a.t;
    QStringList merges{QStringLiteral("A1:C4"), T + u'3' + u':' + T + u'4', U + u'3' + u':' + V + u'4',
                       O + u'1' + u':' + O6 + u'4'};
    // Joins just rows 1 and 2 of a category column, since rows 3 and 4 hold its share and its
    // points separately.
    for (int i = 0; i < a.k; ++i)
        merges << a.K(i) + u'1' + u':' + a.K(i) + u'2';
    for (int i = 0; i < a.n; ++i) {
        const QString r = QString::number(i + 5);
        merges << U + r + u':' + V + r << O + r + u':' + O6 + r;
    }
    // The class averages span both statistics rows. The summary sentence gets three rows, from n +
    // 6 to n + 8: with 2 pupils, 8 to 10. That is why the sheet's dimension ends at n + 8.
    merges << T + p + u':' + T + t << U + p + u':' + V + t << O + p + u':' + O6 + p
           << O + t + u':' + O6 + QString::number(a.n + 8);
    if (a.k >= 4)
        merges << a.K(0) + p + u':' + a.K(1) + p << a.K(0) + t + u':' + a.K(1) + t << a.K(2) + p + u':' + a.K(3) + p
               << a.K(2) + t + u':' + a.K(3) + t;
    return merges;
}

// Colour scales of the points, colour bands of the grades and category shares, and negative
// Rit-values in red.
QString scoresConditionalFormats(const ScoresLayout& a, const QList<ResultsQuestion>& questions)
{
    const QString& e = a.e;
    int priority = 1;
    QString formats;
    for (int j = 0; j < a.q; ++j) {
        const qint64 maximum = questions.at(j).maxPoints;
        // Red at zero, yellow at half the maximum, green at the maximum. The half may be a
        // fraction, so 5 points give a midpoint of 2.5. A colour scale leaves text such as "N"
        // uncoloured.
        formats += QStringLiteral("<conditionalFormatting sqref=\"%1\"><cfRule type=\"colorScale\" priority=\"%2\"><colorScale>"
                                  "<cfvo type=\"num\" val=\"0\"/><cfvo type=\"num\" val=\"%3\"/><cfvo type=\"num\" val=\"%4\"/>"
                                  "<color rgb=\"FFF8696B\"/><color rgb=\"FFFFEB84\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule></conditionalFormatting>")
                       .arg(a.X(j) + QStringLiteral("5:") + a.X(j) + e)
                       .arg(priority++)
                       .arg(realText(double(maximum) * 0.5))
                       .arg(maximum);
    }
    // "$" fixes the tested column to U: the range covers U and V, but in the merged pair U holds
    // the grade. The category rule below uses a reference without "$", so each cell there tests
    // its own share.
    formats += colorRules(a.U + QStringLiteral("5:") + a.V + e, u'$' + a.U + u'5', QStringLiteral("5.45"), QStringLiteral("7.0"), priority);
    if (a.k > 0)
        formats += colorRules(a.K(0) + QStringLiteral("5:") + column(a.q + 6 + a.k) + e, a.K(0) + u'5', QStringLiteral("0.5"),
                              QStringLiteral("0.75"), priority);
    formats += QStringLiteral("<conditionalFormatting sqref=\"D%1:%2%1\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"%3\" "
                              "operator=\"lessThan\"><formula>0</formula></cfRule></conditionalFormatting>")
                   .arg(a.t, a.L)
                   .arg(priority++);
    return formats;
}

// The worksheet around its rows: dimension, frozen panes, column widths, filter, merges and formats.
QString scoresWorksheet(const ScoresLayout& a, const QString& data, const QStringList& merges, const QString& formats)
{
    const int q = a.q, k = a.k;
    // The order of the child elements is fixed by the file format: dimension, views, default
    // format, columns, data, filter, merges, conditional formats. Excel rejects a sheet that has
    // them in another order.
    QString out = QStringLiteral("<worksheet xmlns=\"") + mainNamespace + QStringLiteral("\">\n  ");
    out += QStringLiteral("<dimension ref=\"A1:%1%2\"/>\n  ").arg(a.status ? a.Z : a.O6).arg(a.n + 8);
    out += QStringLiteral("<sheetViews><sheetView workbookViewId=\"0\" showGridLines=\"0\"><pane xSplit=\"3\" ySplit=\"4\" "
                          "topLeftCell=\"D5\" activePane=\"bottomRight\" state=\"frozen\"/></sheetView></sheetViews>\n  ");
    out += QStringLiteral("<sheetFormatPr defaultRowHeight=\"24\"/>\n  ");
    out += QStringLiteral("<cols><col min=\"1\" max=\"2\" width=\"4\" customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"23\" customWidth=\"1\"/>\n  ");
    out += QStringLiteral("<col min=\"4\" max=\"%1\" width=\"7\" customWidth=\"1\"/><col min=\"%2\" max=\"%3\" width=\"11\" customWidth=\"1\"/>\n  ")
               .arg(q + 3)
               .arg(q + 4)
               .arg(q + 6);
    // Without categories this element would run from column q + 7 back to q + 6, an invalid range,
    // so it is left out.
    if (k > 0)
        out += QStringLiteral("<col min=\"%1\" max=\"%2\" width=\"9\" customWidth=\"1\"/>").arg(q + 7).arg(q + 6 + k);
    // The seven comment columns. rowHeight counts its characters per line for the width of this
    // block, so a change here calls for a change there.
    out += QStringLiteral("\n  <col min=\"%1\" max=\"%2\" width=\"8\" customWidth=\"1\"/>\n  ").arg(q + 7 + k).arg(q + 13 + k);
    if (a.status)
        out += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"25\" customWidth=\"1\"/>").arg(q + 14 + k);
    out += QStringLiteral("</cols>\n  ");
    out += QStringLiteral("<sheetData>") + data + QStringLiteral("</sheetData>\n  ");
    // The filter starts at the question numbers in row 4 and ends at the last pupil, which keeps
    // the statistics rows out of sorting and filtering.
    out += QStringLiteral("<autoFilter ref=\"A4:%1%2\"/>\n  ").arg(a.L, a.e);
    // The list holds at least the fixed header ranges, so this element is not written empty, which
    // the format does not allow.
    out += QStringLiteral("<mergeCells count=\"%1\">").arg(merges.size());
    for (const QString& m : std::as_const(merges))
        out += QStringLiteral("<mergeCell ref=\"") + m + QStringLiteral("\"/>");
    out += QStringLiteral("</mergeCells>\n  ");
    out += formats + QStringLiteral("\n</worksheet>");
    return out;
}

} // namespace

// `categories` decides both the number of category columns and their order, so the same list must
// go to the layout and the header. The statistics rows may refer to cells above them and the
// header to cells below, as Excel works out the order of calculation.
QString scoresSheet(const QString& title, const QList<Student>& students, const QList<ResultsQuestion>& questions,
                    const QStringList& categories, double norm, ProvisionalGradeMethod method)
{
    const ScoresLayout layout(students, questions, categories);
    QString data = scoresHeaderRows(layout, title, questions, categories, norm);
    for (int i = 0; i < layout.n; ++i)
        data += scoresPupilRow(layout, i, students.at(i), questions, method);
    data += scoresStatisticsRows(layout, method);
    return scoresWorksheet(layout, data, scoresMergedRanges(layout), scoresConditionalFormats(layout, questions));
}

// The text depends on no input, so it is built at the first call and kept.
QString styles()
{
    static const QString text = [] {
        QStringList x;
        x << QStringLiteral("<styleSheet xmlns=\"") + mainNamespace + QStringLiteral("\">");
        // Numbers below 164 are reserved for built-in formats, such as 2 for 0.00 and 9 for 0%,
        // which the table below uses without declaring them.
        x << QStringLiteral("  <numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0\"/></numFmts>");
        x << QStringLiteral("  <fonts count=\"3\"><font><sz val=\"11\"/><name val=\"Arial\"/></font><font><b/><sz val=\"11\"/>"
                            "<name val=\"Arial\"/></font><font><b/><sz val=\"14\"/><name val=\"Arial\"/></font></fonts>");
        // Excel reserves fills 0 and 1 for "none" and "gray125", so the blue header fill has to be
        // the third entry, index 2.
        x << QStringLiteral("  <fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
                            "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFB3D6FE\"/><bgColor indexed=\"64\"/></patternFill></fill></fills>");
        x << QStringLiteral("  <borders count=\"3\"><border><left/><right/><top/><bottom/><diagonal/></border>"
                            "<border><left style=\"thin\"><color rgb=\"FFFFFFFF\"/></left><right style=\"thin\"><color rgb=\"FFFFFFFF\"/></right>"
                            "<top style=\"thin\"><color rgb=\"FFFFFFFF\"/></top><bottom style=\"thin\"><color rgb=\"FFFFFFFF\"/></bottom><diagonal/></border>"
                            "<border><left/><right/><top/><bottom style=\"thin\"><color rgb=\"FFB3D6FE\"/></bottom><diagonal/></border></borders>");
        x << QStringLiteral("  <cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>");
        // This count must match the entries of `xfs` below, as the font, fill, border and dxf
        // counts must match theirs.
        x << QStringLiteral("  <cellXfs count=\"13\">");
        struct Xf {
            // The last three are positions in the fonts, fills and borders lists above, counted
            // from 0.
            int numFmt, font, fill, border;
            const char* flags;
            const char* alignment;
        };
        // An entry's position is the style number passed to text(), formula() and number(): 3 is a
        // grade with one decimal, 4 a percentage, 6 a wrapped comment, 7 the title. Add new
        // entries at the end, since inserting one renumbers the cells that use later ones.
        const Xf xfs[] = {
            {0, 0, 0, 2, "applyAlignment", "vertical=\"center\""},
            {0, 1, 2, 1, "applyFont applyFill applyAlignment", "horizontal=\"center\" vertical=\"center\""},
            {0, 1, 2, 1, "applyAlignment", "horizontal=\"center\" vertical=\"center\""},
            {164, 0, 0, 2, "applyNumberFormat applyAlignment", "horizontal=\"center\" vertical=\"center\""},
            {9, 0, 0, 2, "applyNumberFormat applyAlignment", "horizontal=\"center\" vertical=\"center\""},
            {2, 0, 0, 2, "applyNumberFormat", nullptr},
            {0, 0, 0, 2, "applyAlignment", "vertical=\"center\" wrapText=\"1\""},
            {0, 2, 2, 1, "applyFont applyFill applyAlignment", "horizontal=\"center\" vertical=\"center\""},
            {2, 1, 2, 1, "applyNumberFormat applyAlignment", "horizontal=\"center\" vertical=\"center\""},
            {9, 1, 2, 1, "applyNumberFormat applyAlignment", "horizontal=\"center\" vertical=\"center\""},
            {0, 0, 0, 2, "applyAlignment", "horizontal=\"center\" vertical=\"center\""},
            {2, 1, 2, 1, "applyNumberFormat applyAlignment", "horizontal=\"center\" vertical=\"center\""},
            {0, 1, 2, 1, "applyAlignment", "vertical=\"center\" wrapText=\"1\""},
        };
        for (const Xf& f : xfs) {
            QString flags;
            // Turns the words into attributes: "applyFont applyFill" becomes applyFont="1"
            // applyFill="1", each with a space in front.
            for (const QString& flag : QString::fromLatin1(f.flags).split(u' '))
                flags += u' ' + flag + QStringLiteral("=\"1\"");
            QString line = QStringLiteral("    <xf numFmtId=\"%1\" fontId=\"%2\" fillId=\"%3\" borderId=\"%4\" xfId=\"0\"%5")
                               .arg(f.numFmt)
                               .arg(f.font)
                               .arg(f.fill)
                               .arg(f.border)
                               .arg(flags);
            line += f.alignment ? QStringLiteral("><alignment ") + QLatin1String(f.alignment) + QStringLiteral("/></xf>")
                                : QStringLiteral("/>");
            x << line;
        }
        x << QStringLiteral("  </cellXfs>");
        x << QStringLiteral("  <cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>");
        // Referred to by position: 0 is the red font for negative Rit-values, 1 to 3 are the band
        // fills of colorRules.
        x << QStringLiteral("  <dxfs count=\"4\"><dxf><font><color rgb=\"FFC62635\"/></font></dxf>"
                            "<dxf><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFF8696B\"/></patternFill></fill></dxf>"
                            "<dxf><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFEB84\"/></patternFill></fill></dxf>"
                            "<dxf><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF63BE7B\"/></patternFill></fill></dxf></dxfs>");
        x << QStringLiteral("</styleSheet>");
        return x.join(u'\n');
    }();
    return text;
}

QMap<QString, QString> members(const QString& title, const QList<Student>& students,
                               const QList<ResultsQuestion>& questions, double norm, ProvisionalGradeMethod method)
{
    const QStringList categories = categoryList(questions);
    // The highest total, which sets the length of the grade table. Negative maxima count as zero,
    // and the 64-bit sum leaves room for large values until the check below.
    qint64 c = 0;
    for (const ResultsQuestion& q : questions)
        c += std::max<qint64>(q.maxPoints, 0);
    const bool status = std::any_of(students.cbegin(), students.cend(), [](const Student& s) { return s.pages.isEmpty(); });
    // Excel's limits are 1048576 rows and 16384 columns. The grade table ends at row c + 5, so c
    // may be at most 1048571; the last column is q + k + 14 with the status column and q + k + 13
    // without it. The check must come before the casts to int and before the sheets are built.
    if (c > 1048571 || students.size() >= 1048571 || questions.size() + categories.size() + (status ? 14 : 13) > 16384)
        throw ExcelSupport::WorkbookError::invalid(QStringLiteral("Dit puntenblad is te groot om als Excel-bestand te exporteren."));
    const int q = int(questions.size());
    const QString T = column(q + 4), U = column(q + 5);
    // Keyed by path within the package. The map sorts its keys, which puts "[Content_Types].xml"
    // first, as "[" comes before "_" and "x".
    QMap<QString, QString> out;
    out.insert(QStringLiteral("[Content_Types].xml"),
               QStringLiteral("<Types xmlns=\"") + contentTypesNamespace + QStringLiteral("\">\n"
               "    <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
               "    <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
               "    <Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>\n"
               "    <Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>\n"
               "    <Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>\n"
               "    <Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>\n"
               "</Types>"));
    out.insert(QStringLiteral("_rels/.rels"),
               QStringLiteral("<Relationships xmlns=\"") + packageRelationshipsNamespace + QStringLiteral("\">\n    <Relationship Id=\"rId1\" Type=\"") +
                   relationshipsNamespace + QStringLiteral("/officeDocument\" Target=\"xl/workbook.xml\"/>\n</Relationships>"));
    // The ids rId1 and rId2 must match the r:id of the sheets in workbook.xml. A part added to the
    // package also needs an entry in the content types above.
    out.insert(QStringLiteral("xl/_rels/workbook.xml.rels"),
               QStringLiteral("<Relationships xmlns=\"") + packageRelationshipsNamespace + QStringLiteral("\">\n") +
                   QStringLiteral("    <Relationship Id=\"rId1\" Type=\"%1/worksheet\" Target=\"worksheets/sheet1.xml\"/>\n"
                                  "    <Relationship Id=\"rId2\" Type=\"%1/worksheet\" Target=\"worksheets/sheet2.xml\"/>\n"
                                  "    <Relationship Id=\"rId3\" Type=\"%1/styles\" Target=\"styles.xml\"/>\n")
                       .arg(relationshipsNamespace) +
                   QStringLiteral("</Relationships>"));
    // The name "Punten" is repeated in the formulas of the second sheet and must change together
    // with them. fullCalcOnLoad is needed because the formula cells carry no results. The defined
    // name stands for the constant 1, not for a cell.
    out.insert(QStringLiteral("xl/workbook.xml"),
               QStringLiteral("<workbook xmlns=\"") + mainNamespace + QStringLiteral("\" xmlns:r=\"") + relationshipsNamespace +
                   QStringLiteral("\">\n"
                                  "    <bookViews><workbookView/></bookViews>\n"
                                  "    <sheets>\n"
                                  "        <sheet name=\"Punten\" sheetId=\"1\" r:id=\"rId1\"/>\n"
                                  "        <sheet name=\"Normtabel\" sheetId=\"2\" r:id=\"rId2\"/>\n"
                                  "    </sheets>\n"
                                  "    <definedNames><definedName name=\"_ZervikonAssessment\">1</definedName></definedNames>\n"
                                  "    <calcPr calcId=\"0\" calcMode=\"auto\" fullCalcOnLoad=\"1\" forceFullCalc=\"1\"/>\n"
                                  "</workbook>"));
    out.insert(QStringLiteral("xl/styles.xml"), styles());
    out.insert(QStringLiteral("xl/worksheets/sheet1.xml"), scoresSheet(title, students, questions, categories, norm, method));
    // A2 and B2 take the maximum and the norm from the scores sheet, so changing the norm there
    // updates this table too. Row 3 is left out, which the format allows.
    QStringList rows{row(1, {text(QStringLiteral("A1"), QStringLiteral("Maximumscore"), 0), text(QStringLiteral("B1"), QStringLiteral("N-term"), 0)}, 24),
                     row(2, {formula(QStringLiteral("A2"), QStringLiteral("Punten!") + T + u'2', 0),
                             formula(QStringLiteral("B2"), QStringLiteral("Punten!") + U + u'2', 0)}, 24),
                     row(4, {text(QStringLiteral("A4"), QStringLiteral("Punten"), 1), text(QStringLiteral("B4"), QStringLiteral("Cijfer"), 1)}, 24)};
    // Both ends are included: a maximum of 40 gives 41 lines, in rows 5 to 45. The formulas follow
    // the pupils' grade formulas, with the points in column A.
    for (qint64 points = 0; points <= c; ++points) {
        const QString r = QString::number(points + 5);
        const QString grade = method == ProvisionalGradeMethod::cito
                                  ? citoFormula(u'A' + r, QStringLiteral("$A$2"), QStringLiteral("$B$2"))
                                  : QStringLiteral("IF($A$2=0,\"\",ROUND(MAX(1,MIN(10,A%1/$A$2*(10-$B$2)+$B$2)),1))").arg(r);
        rows << row(int(points + 5), {number(u'A' + r, QString::number(points), 0), formula(u'B' + r, grade, 3)}, 24);
    }
    out.insert(QStringLiteral("xl/worksheets/sheet2.xml"),
               QStringLiteral("<worksheet xmlns=\"") + mainNamespace + QStringLiteral("\"><dimension ref=\"A1:B%1\"/>\n").arg(c + 5) +
                   QStringLiteral("<sheetViews><sheetView workbookViewId=\"0\" showGridLines=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"24\"/>\n"
                                  "<cols><col min=\"1\" max=\"2\" width=\"18\" customWidth=\"1\"/></cols><sheetData>") +
                   rows.join(QString()) + QStringLiteral("</sheetData></worksheet>"));
    return out;
}

} // namespace zv::GeneratedAssessmentWorkbook

namespace zv::ExcelSupport {

namespace {

const QString missingOrRepeatedNames =
    QStringLiteral("Leerlingnamen ontbreken of zijn dubbel; controleer de namen voor export.");

} // namespace

// Drops entries whose name marks a statistics row, then requires the others to have distinct names
// that are not empty. The order of the pupils is kept. The dropping comes first, so repeated
// statistics rows do not make the export fail.
QList<Student> exportedPupils(const QList<Student>& students)
{
    QList<Student> pupils;
    for (const Student& s : students)
        if (!isStatisticsRowName(s.name))
            pupils.append(s);
    QSet<QString> keys;
    for (const Student& s : std::as_const(pupils)) {
        // Names are compared by their folded key, so two spellings with the same key count as
        // duplicates, and a name whose key is empty counts as missing.
        const QString key = foldedKey(s.name);
        if (key.isEmpty() || keys.contains(key))
            throw WorkbookError::invalid(missingOrRepeatedNames);
        keys.insert(key);
    }
    return pupils;
}

// Runs its checks before building XML, so a failure gives an exception and no partial file.
// Callers must expect CalculationError as well as WorkbookError.
QByteArray exportGeneratedWorkbook(const Project& project)
{
    const QList<Student> students = exportedPupils(project.students);
    // Tested after the filter: a project holding nothing but statistics rows also ends here.
    if (students.isEmpty())
        throw WorkbookError::invalid(missingOrRepeatedNames);
    if (project.questions.isEmpty())
        throw ResultsSummary::CalculationError::invalidQuestion();
    QList<ResultsQuestion> questions;
    for (const Question& q : project.questions)
        questions.append({q.number, q.maxPoints, q.category});
    QList<ResultsStudent> results;
    for (const Student& s : std::as_const(students))
        results.append({s.name, s.scores, s.notAttempted.value_or(QSet<QString>())});
    const double norm = project.provisionalNorm.value_or(0.5);
    // The result is not used; the call matters for the errors it can raise on these questions,
    // scores and norm.
    ResultsSummary::calculate(questions, results, norm);
    // An empty exam title or class name counts as absent, so the title falls through to the next
    // choice. It ends up in A1 and at the start of the class summary.
    const QString title = project.examTitle && !project.examTitle->isEmpty()   ? *project.examTitle
                          : project.className && !project.className->isEmpty() ? *project.className
                                                                               : QStringLiteral("Puntenblad");
    // escaped() replaces just three characters and leaves control characters in place, so free
    // text is checked here, before it goes into the XML.
    validateComment(title);
    for (const Student& s : std::as_const(students)) {
        validateComment(s.name);
        validateComment(s.generalComment.value_or(QString()));
    }
    for (const ResultsQuestion& q : std::as_const(questions)) {
        validateComment(q.number);
        validateComment(q.category.value_or(QString()));
    }
    const auto parts = GeneratedAssessmentWorkbook::members(title, students, questions, norm,
                                                            project.provisionalGradeMethod.value_or(ProvisionalGradeMethod::cito));
    zip::ZipWriter writer;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) // in ascending path order
        writer.add(it.key(), it->toUtf8());
    // Turns a packing failure into the same error type as the checks above, with a message for the
    // user.
    try {
        return writer.finish();
    } catch (const zip::ZipError&) {
        throw WorkbookError::invalid(QStringLiteral("Excel-bestand kon niet worden gelezen of bijgewerkt."));
    }
}

} // namespace zv::ExcelSupport
