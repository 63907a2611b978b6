// The exam paper on the shared class: the header fields of its answer sheets found from the printed
// labels, and the total, grade and footer on the A4 export and the A3 overprint of graded pupils.
// The exported files stay in the test output folder, to be rendered and looked at.
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/ExamPaper/ExamPaperRecognition.h"
#include "Zervikon/PDF/PDFSupport.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/Appearance.h"
#include "tests/support/ExamPaperFixtures.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/WorkflowFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zv;

namespace exam_paper_klas4b_test {

const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/");

QRectF rectOf(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

QJsonObject truth()
{
    QFile file(folder + "truth.json");
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QByteArray fileBytes(const QString& name)
{
    QFile file(folder + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text recognition of one page of a scan, read once per run.
const QList<PDFTextBox>& recognisedBoxes(const QByteArray& pdf, qint64 index)
{
    static QMap<std::pair<qsizetype, qint64>, QList<PDFTextBox>> cache;
    const auto key = std::pair{pdf.size(), index};
    if (!cache.contains(key)) {
        const std::optional<pdf::Page> page = pdf::Document::open(pdf).page(int(index));
        cache.insert(key, page ? PDFSupport::recognize(*page, index).boxes : QList<PDFTextBox>());
    }
    return cache[key];
}

// The fields the label rules place over what is printed and written on a sheet.
void expectFieldsOverTheSheet(const ExamPaperHeader& header, const QJsonObject& truthPage, bool withGrade, qint64 index)
{
    const QRectF label = rectOf(truthPage["printed"]["naam_label"]);
    ASSERT_TRUE(header.name) << index;
    EXPECT_GE(header.name->left(), label.left()) << index;
    EXPECT_LE(header.name->left(), label.right() + 0.01) << index;
    EXPECT_TRUE(header.name->contains(rectOf(truthPage["name_field"]).center())) << index;
    if (truthPage["name"].isObject() && truthPage["name"]["written"].toBool())
        EXPECT_TRUE(header.name->contains(rectOf(truthPage["name"]["ink_rect"]).center())) << index;
    EXPECT_FALSE(header.total) << index; // this form has no "Ex. nr." box
    if (withGrade) {
        ASSERT_TRUE(header.grade) << index;
        EXPECT_TRUE(rectOf(truthPage["printed"]["grade_box"]).contains(header.grade->center())) << index;
        EXPECT_LT(header.name->right(), header.grade->left()) << index;
    }
}

// The printed header of a sheet as lines of text, each label a line of its own.
QList<PDFTextBox> printedLabels(const QJsonObject& page)
{
    return {
        {QStringLiteral("Veenhorst College"), 0.95f, rectOf(page["printed"]["school"])},
        {QStringLiteral("Naam:"), 0.95f, rectOf(page["printed"]["naam_label"])},
        {QStringLiteral("cijfer"), 0.95f, rectOf(page["printed"]["cijfer_label"])},
        {QStringLiteral("Klas:"), 0.95f, rectOf(page["printed"]["klas_label"])},
    };
}

// The rules' fixed geometry fits the school's printed form: with each printed label read as a
// line of its own, every sheet of the class gets its name line and grade box.
TEST(ExamPaperKlas4b, LabelRulesFitThePrintedForm)
{
    const QJsonObject t = truth();
    if (t.isEmpty())
        GTEST_SKIP() << "class data missing";
    const QJsonArray pages = t["scans"]["scans-a4.pdf"]["pages"].toArray();
    ASSERT_EQ(pages.size(), 48);
    for (qint64 index = 0; index < pages.size(); ++index) {
        const QJsonObject page = pages[index].toObject();
        const std::optional<ExamPaperHeader> header = ExamPaperRecognition::header(printedLabels(page));
        ASSERT_TRUE(header) << index;
        expectFieldsOverTheSheet(*header, page, true, index);
    }
}

// The same from the app's own text recognition of the scans. The recogniser reads "Naam:" on about
// half of the sheets; the small "cijfer" inside its box it joins to the school's name on the same
// height (and misreads), so no grade label is found there: those sheets take the frames of the
// exam paper or the defaults, or a model reading of the header.
TEST(ExamPaperKlas4b, HeaderFieldsFromTheRecognisedText)
{
    const QJsonObject t = truth();
    const QByteArray scans = fileBytes("scans-a4.pdf");
    if (t.isEmpty() || scans.isEmpty())
        GTEST_SKIP() << "class data missing";
    const QJsonArray pages = t["scans"]["scans-a4.pdf"]["pages"].toArray();
    for (const qint64 index : {0, 2}) {
        const QList<PDFTextBox>& boxes = recognisedBoxes(scans, index);
        const std::optional<ExamPaperHeader> header = ExamPaperRecognition::header(boxes);
        ASSERT_TRUE(header) << index;
        expectFieldsOverTheSheet(*header, pages[index].toObject(), bool(header->grade), index);
        EXPECT_TRUE(ExamPaperRecognition::shouldReadImage(boxes, true)) << index;
        EXPECT_EQ(ExamPaperRecognition::nameHeader(boxes)->name, header->name) << index;
    }
}

struct Word {
    QString text;
    QRectF box; // points, top-left origin
};

// The words of one page of a PDF, with their boxes, as pdftotext reads them.
QList<Word> words(const QByteArray& pdf, int page)
{
    const test::ToolResult r = test::runTool(
        "pdftotext", {"-bbox", "-f", QString::number(page + 1), "-l", QString::number(page + 1), test::temporaryFile(pdf), "-"});
    QList<Word> out;
    static const QRegularExpression pattern(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = pattern.globalMatch(QString::fromUtf8(r.output)); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return out;
}

std::optional<Word> word(const QList<Word>& list, const QString& text)
{
    for (const Word& w : list)
        if (w.text == text)
            return w;
    return std::nullopt;
}

// The frame of a unit rectangle on a page drawn into `page` (points), widened by the text's slack.
QRectF onPage(const QRectF& unit, const QRectF& page)
{
    return QRectF(page.left() + unit.left() * page.width(), page.top() + unit.top() * page.height(),
                  unit.width() * page.width(), unit.height() * page.height())
        .adjusted(-6, -6, 6, 6);
}

// The exported file in the test output folder, to render and look at.
void keepForLooking(const QString& name, const QByteArray& pdf)
{
    QFile out(test::screenshotFolder() + u'/' + name);
    if (out.open(QIODevice::WriteOnly))
        out.write(pdf);
}

const Student* studentNamed(const Project& p, const QString& name)
{
    for (const Student& s : p.students)
        if (s.name == name)
            return &s;
    return nullptr;
}

TEST(ExamPaperKlas4b, ExportsCarryTotalGradeAndFooters)
{
    const QJsonObject t = truth();
    Project project = test::analysisClass(folder, true);
    if (t.isEmpty() || project.scans.size() != 2)
        GTEST_SKIP() << "class data missing";
    ASSERT_EQ(project.scans[1].pageCount(), 24);
    project.examPaper = ExamPaperLibrary::builtInSnapshot(); // as a new project starts

    // A pupil on the A4 scan only, and one whose resit booklet is scanned too; the project knows
    // the headers its text recognition found on their first pages.
    QString a4Pupil, bookletPupil;
    for (const QJsonValue& v : t["pupils"].toArray()) {
        if (!v["in_booklet_scan"].toBool() && a4Pupil.isEmpty())
            a4Pupil = v["name"].toString();
        if (v["in_booklet_scan"].toBool() && bookletPupil.isEmpty())
            bookletPupil = v["name"].toString();
    }
    const Student* a4 = studentNamed(project, a4Pupil);
    const Student* booklet = studentNamed(project, bookletPupil);
    ASSERT_TRUE(a4 && booklet);
    const PageRef a4Front = a4->pages[0];
    const auto inBooklet = std::find_if(booklet->pages.begin(), booklet->pages.end(),
                                        [&](const PageRef& p) { return p.scanID == project.scans[1].id; });
    ASSERT_NE(inBooklet, booklet->pages.end());
    const PageRef bookletFront = *inBooklet; // booklet page 1, the front of the pupil's sheet
    // Their first pages carry the header that the scan recognition stores when it reads the
    // printed labels.
    const QJsonObject a4Truth = t["scans"]["scans-a4.pdf"]["pages"][int(a4Front.pageIndex)].toObject();
    const QJsonObject bookletTruth = t["scans"]["scans-a3-booklet.pdf"]["pages"][int(bookletFront.pageIndex)].toObject();
    for (const auto& [page, truthPage] : {std::pair{a4Front, a4Truth}, std::pair{bookletFront, bookletTruth}}) {
        PageAnalysis analysis;
        analysis.examHeader = ExamPaperRecognition::header(printedLabels(truthPage));
        project.ocr.insert(page, analysis);
    }
    const std::optional<ExamPaperHeader> a4Frames = ExamPaperAnnotations::header(a4Front, project);
    const std::optional<ExamPaperHeader> bookletFrames = ExamPaperAnnotations::header(bookletFront, project);
    ASSERT_TRUE(a4Frames && a4Frames->grade && a4Frames->total);
    ASSERT_TRUE(bookletFrames && bookletFrames->grade && bookletFrames->total);

    auto pointsText = [&](const Student& s) {
        qint64 total = 0, maximum = 0;
        for (const Question& q : project.questions) {
            total += s.awardedPoints(q.number).value_or(0);
            maximum += q.maxPoints;
        }
        return QString::number(total) + u'/' + QString::number(maximum);
    };
    auto gradeText = [&](const Student& s) {
        const auto labels = ExamPaperAnnotations::labels(s, project, {s.pages.begin(), s.pages.end()}, false);
        for (const ExamPaperAnnotation& a : labels)
            if (a.kind == ExamPaperAnnotationKind::grade)
                return a.text;
        return QString();
    };

    test::WorkflowFixture f(project);
    // The A4 export of the class scan: every pupil's graded total and grade in their frames on the
    // first page, the footer on every page.
    const QList<PDFExportFiles::Item> files = f.actions->a4ExportFiles();
    ASSERT_EQ(files.size(), 2);
    const QByteArray a4Export = files[0].build();
    keepForLooking("exam-paper-a4-export.pdf", a4Export);
    const QRectF a4Page(0, 0, 595.28, 841.89);
    const QList<Word> front = words(a4Export, int(a4Front.pageIndex));
    const std::optional<Word> total = word(front, pointsText(*a4));
    const std::optional<Word> grade = word(front, gradeText(*a4));
    ASSERT_TRUE(total && grade) << a4Pupil.toStdString();
    EXPECT_TRUE(onPage(*a4Frames->total, a4Page).contains(total->box)) << a4Pupil.toStdString();
    EXPECT_TRUE(onPage(*a4Frames->grade, a4Page).contains(grade->box)) << a4Pupil.toStdString();
    EXPECT_TRUE(onPage(rectOf(a4Truth["printed"]["grade_box"]), a4Page).contains(grade->box.center()));
    const test::ToolResult text = test::runTool("pdftotext", {test::temporaryFile(a4Export), "-"});
    ASSERT_EQ(text.exitCode, 0);
    const QString all = QString::fromUtf8(text.output);
    EXPECT_EQ(all.count(QStringLiteral("| 4B | pagina ")), 48);
    EXPECT_TRUE(all.contains(a4Pupil + QStringLiteral(" | 4B | pagina 1/2 | scorepunten ") + pointsText(*a4)));
    EXPECT_TRUE(all.contains(a4Pupil + QStringLiteral(" | 4B | pagina 2/2 | scorepunten ") + pointsText(*a4)));

    // The A3 overprint of the booklets: the booklet pupil's total and grade on the right half of the
    // first sheet's front, a footer on every half.
    const QList<PDFExportFiles::Item> overprints = f.actions->overprintExportFiles(OverprintScope::batch, {});
    ASSERT_EQ(overprints.size(), 1);
    const QByteArray overprint = overprints[0].build();
    keepForLooking("exam-paper-a3-overprint.pdf", overprint);
    const qint64 side = bookletFront.pageIndex / 4 * 2; // the front side of the pupil's sheet
    const QList<Word> sheet = words(overprint, int(side));
    const QRectF rightHalf(1190.55 / 2, 0, 1190.55 / 2, 841.89);
    const std::optional<Word> bookletTotal = word(sheet, pointsText(*booklet));
    const std::optional<Word> bookletGrade = word(sheet, gradeText(*booklet));
    ASSERT_TRUE(bookletTotal && bookletGrade) << bookletPupil.toStdString();
    EXPECT_TRUE(onPage(*bookletFrames->total, rightHalf).contains(bookletTotal->box));
    EXPECT_TRUE(onPage(*bookletFrames->grade, rightHalf).contains(bookletGrade->box));
    EXPECT_TRUE(onPage(rectOf(bookletTruth["printed"]["grade_box"]), rightHalf).contains(bookletGrade->box.center()));
    const test::ToolResult overprintText = test::runTool("pdftotext", {test::temporaryFile(overprint), "-"});
    EXPECT_EQ(QString::fromUtf8(overprintText.output).count(QStringLiteral("| 4B | pagina ")), 24);
}

// The generic paper filled in and exported: the total and grade in its printed boxes, the footer
// below its writing lines.
TEST(ExamPaperGenericPaper, ExportPrintsIntoItsBoxes)
{
    Project project;
    project.examPaper = ExamPaperLibrary::builtInSnapshot();
    project.className = QStringLiteral("4B");
    const ScanFile scan(QUuid::createUuid(), QStringLiteral("generiek.pdf"), project.examPaper->logicalPDF);
    project.scans = {scan};
    project.questions = {Question{}, Question{}};
    project.questions[0].number = QStringLiteral("1");
    project.questions[0].maxPoints = 20;
    project.questions[1].number = QStringLiteral("2");
    project.questions[1].maxPoints = 20;
    Student pupil;
    pupil.id = QUuid::createUuid();
    pupil.name = QStringLiteral("Émile Dupré");
    pupil.setPages(scan.pages());
    pupil.scores = {{"1", 18}, {"2", 9}};
    project.students = {pupil};

    const QList<PageRef> pages = scan.pages();
    const QByteArray pdf = test::correctedA4(project, scan, QStringLiteral("Toets 5"));
    keepForLooking("exam-paper-generic-export.pdf", pdf);

    const QRectF page(0, 0, 595.28, 841.89);
    const ExamPaperHeader boxes = ExamPaperLibrary::genericFields();
    QList<Word> first = words(pdf, 0); // the header only: the footer repeats the total and the grade
    first.removeIf([&](const Word& w) { return w.box.top() > page.height() / 4; });
    const std::optional<Word> total = word(first, QStringLiteral("27/40"));
    const std::optional<Word> grade = word(first, ExamPaperAnnotations::labels(pupil, project, {pages[0]}, false)[1].text);
    ASSERT_TRUE(total && grade);
    EXPECT_TRUE(onPage(*boxes.total, page).contains(total->box.center()));
    EXPECT_TRUE(onPage(*boxes.grade, page).contains(grade->box.center()));
    for (int i = 0; i < 2; ++i) {
        const QList<Word> all = words(pdf, i);
        const std::optional<Word> footer = word(all, QStringLiteral("pagina"));
        ASSERT_TRUE(footer) << i;
        EXPECT_GT(footer->box.top(), (297 - 31) * 72 / 25.4) << i; // below the last writing line (268 mm)
    }
}

} // namespace exam_paper_klas4b_test
