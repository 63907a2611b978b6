// The header frames of a page, the printed total and grade, and the page footers.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Results/ResultsSummary.h"
#include "tests/support/ExamPaperFixtures.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zv;

namespace exam_paper_annotations_test {

using Kind = ExamPaperAnnotationKind;

const QRectF defaultGrade(0.884, 0.076, 0.088, 0.06);
const QRectF defaultTotal(0.029, 0.08, 0.089, 0.06);
const QRectF collegeName(0.363, 0.036, 0.51, 0.06);

// Questions worth 45 points in all, so that Cito grades with N = 1 are 1 + 9 × points / 45.
struct Class {
    Project project;
    ScanFile loose;   // 4 loose pages
    ScanFile booklet; // 8 pages in two confirmed sheets of four

    Class()
    {
        loose = test::scanWithPages(4);
        booklet = test::scanWithPages(8);
        booklet.bookletPageGroups = QList<QList<qint64>>{{0, 1, 2, 3}, {4, 5, 6, 7}};
        project.scans = {loose, booklet};
        project.questions = {test::question("1", 20), test::question("2", 25)};
        project.provisionalNorm = 1;
        project.provisionalGradeMethod = ProvisionalGradeMethod::cito;
        project.students = {test::student("Anna", test::pages(loose, {0, 1, 2, 3})),
                            test::student("Bas", test::pages(booklet, {0, 1, 2, 3}))};
    }
    Student& anna() { return project.students[0]; }
    Student& bas() { return project.students[1]; }
    PageRef page(const ScanFile& scan, qint64 i) const { return test::page(scan, i); }
    QSet<PageRef> all() const
    {
        const QList<PageRef> pages = project.allPages();
        return QSet<PageRef>(pages.cbegin(), pages.cend());
    }
};

QList<std::pair<Kind, QString>> kindsAndTexts(const QList<ExamPaperAnnotation>& annotations)
{
    QList<std::pair<Kind, QString>> out;
    for (const ExamPaperAnnotation& a : annotations)
        out.append({a.kind, a.text});
    return out;
}

TEST(ExamPaperAnnotations, TotalAndGradeTexts)
{
    Class c;
    EXPECT_TRUE(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true).isEmpty()); // nothing graded

    c.anna().scores = {{"1", 20}};
    c.anna().notAttempted = QSet<QString>{"2"}; // counts 0, and as graded
    auto labels = ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), false);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0], (ExamPaperAnnotation{Kind::total, c.page(c.loose, 0), "20/45", defaultTotal, std::nullopt}));
    EXPECT_EQ(labels[1].text, QStringLiteral("5,0"));

    // Not every question graded: the grade only when asked for or finalised.
    c.anna().notAttempted.reset();
    EXPECT_EQ(kindsAndTexts(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), false)),
              (QList<std::pair<Kind, QString>>{{Kind::total, "20/45"}}));
    EXPECT_EQ(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true).size(), 2);
    c.project.gradesFinalized = true;
    EXPECT_EQ(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), false).size(), 2);

    // Grade formatting: no decimals for exactly 10 and 1, one otherwise, in the locale asked for.
    const struct {
        qint64 first, second;
        const char* dutch;
        const char* english;
    } grades[] = {{20, 25, "10", "10"}, {0, 0, "1", "1"}, {20, 9, "6,8", "6.8"}, {20, 10, "7,0", "7.0"}};
    for (const auto& g : grades) {
        c.anna().scores = {{"1", g.first}, {"2", g.second}};
        EXPECT_EQ(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true)[1].text, QString(g.dutch));
        EXPECT_EQ(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true, QLocale("en_GB"))[1].text,
                  QString(g.english));
    }

    // No grade from the formula (a maximum below 1): the total alone.
    c.project.questions = {test::question("1", 0), test::question("2", 0)};
    c.anna().scores = {{"1", 0}, {"2", 0}};
    EXPECT_EQ(kindsAndTexts(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true)),
              (QList<std::pair<Kind, QString>>{{Kind::total, "0/0"}}));
}

TEST(ExamPaperAnnotations, WhichPagesGetFrames)
{
    Class c;
    c.anna().scores = {{"1", 20}, {"2", 10}};
    c.bas().scores = {{"1", 20}, {"2", 10}};

    // One loose scan: only the first page of the pupil gets default frames.
    auto pagesOf = [](const QList<ExamPaperAnnotation>& labels) {
        QList<qint64> out;
        for (const ExamPaperAnnotation& a : labels)
            out.append(a.page.pageIndex);
        return out;
    };
    EXPECT_EQ(pagesOf(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true)), (QList<qint64>{0, 0}));
    // A recognised header on a later page counts there.
    PageAnalysis recognised;
    recognised.examHeader = ExamPaperHeader{std::nullopt, QRectF(0.8, 0.05, 0.1, 0.05), std::nullopt};
    c.project.ocr.insert(c.page(c.loose, 2), recognised);
    EXPECT_EQ(pagesOf(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true)), (QList<qint64>{0, 0, 2}));
    // Only the requested pages.
    EXPECT_EQ(pagesOf(ExamPaperAnnotations::labels(c.anna(), c.project, {c.page(c.loose, 2)}, true)),
              (QList<qint64>{2}));

    // Pages in two scans: no loose front; the booklet's sheet front gets its defaults.
    c.anna().setPages(c.anna().pages + test::pages(c.booklet, {4, 5, 6, 7}));
    const auto labels = ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true);
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0].page, c.page(c.loose, 2));
    EXPECT_EQ(labels[1].page, c.page(c.booklet, 4));
    EXPECT_EQ(labels[1].kind, Kind::total);
    EXPECT_EQ(labels[2].page, c.page(c.booklet, 4));

    // On an inner sheet page a recognised header is ignored; the teacher's grade frame counts.
    const PageRef inner = c.page(c.booklet, 1);
    c.project.ocr.insert(inner, recognised);
    EXPECT_EQ(pagesOf(ExamPaperAnnotations::labels(c.bas(), c.project, c.all(), true)), (QList<qint64>{0, 0}));
    c.project.manualExamScoreRegions = QMap<PageRef, QMap<ExamPaperField, QRectF>>{
        {inner, {{ExamPaperField::grade, QRectF(0.5, 0.5, 0.1, 0.1)}}}};
    const auto withTeacher = ExamPaperAnnotations::labels(c.bas(), c.project, {inner}, true);
    ASSERT_EQ(withTeacher.size(), 1);
    EXPECT_EQ(withTeacher[0].kind, Kind::grade);
    EXPECT_EQ(withTeacher[0].box, QRectF(0.5, 0.5, 0.1, 0.1));
    const auto frames = ExamPaperAnnotations::header(inner, c.project);
    ASSERT_TRUE(frames); // the window sees the recognised frames there
}

TEST(ExamPaperAnnotations, FramePrecedence)
{
    Class c;
    const PageRef front = c.page(c.booklet, 0);

    // A variant with a grade frame but no total frame: its grade frame and the default total.
    c.project.examPaper = ExamPaperLibrary::imported("Papier", test::blankA4Paper());
    for (ExamPaperLogicalPage& l : c.project.examPaper->manifest.logicalPages)
        l.fields = ExamPaperHeader{std::nullopt, QRectF(0.7, 0.02, 0.1, 0.05), std::nullopt};
    auto h = ExamPaperAnnotations::header(front, c.project);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->grade, QRectF(0.7, 0.02, 0.1, 0.05));
    EXPECT_EQ(h->total, defaultTotal);
    EXPECT_EQ(h->name, collegeName);

    // A variant read from a file is not checked: frames off the page fall to the defaults.
    for (ExamPaperLogicalPage& l : c.project.examPaper->manifest.logicalPages)
        l.fields = ExamPaperHeader{QRectF(std::numeric_limits<double>::quiet_NaN(), 0, 1, 1), QRectF(3, 3, 1, 1),
                                   QRectF(0.1, 0.1, 0, 0.1)};
    h = ExamPaperAnnotations::header(front, c.project);
    EXPECT_EQ(h, (ExamPaperHeader{collegeName, defaultGrade, defaultTotal}));

    // Recognised frames come before the variant's: clipped to the page, or passed over when wholly off it.
    PageAnalysis analysis;
    analysis.examHeader = ExamPaperHeader{std::nullopt, QRectF(0.95, 0.05, 0.1, 0.05), QRectF(1.2, 0.1, 0.1, 0.1)};
    c.project.ocr.insert(front, analysis);
    h = ExamPaperAnnotations::header(front, c.project);
    EXPECT_EQ(h->grade, QRectF(0.95, 0.05, 0.05, 0.05));
    EXPECT_EQ(h->total, defaultTotal);
    // The teacher's frames come first.
    c.project.manualExamScoreRegions = QMap<PageRef, QMap<ExamPaperField, QRectF>>{
        {front, {{ExamPaperField::grade, QRectF(0.6, 0.6, 0.1, 0.1)}}}};
    c.project.manualNameRegions = QMap<PageRef, QRectF>{{front, QRectF(0.2, 0.02, 0.3, 0.04)}};
    h = ExamPaperAnnotations::header(front, c.project);
    EXPECT_EQ(h->grade, QRectF(0.6, 0.6, 0.1, 0.1));
    EXPECT_EQ(h->name, QRectF(0.2, 0.02, 0.3, 0.04));

    // A page that is no front (an inner sheet page), without analysis or the teacher's frames:
    // nothing. With a recognised grade and total (from its text lines): the default name field.
    const PageRef inner = c.page(c.booklet, 2);
    EXPECT_FALSE(ExamPaperAnnotations::header(inner, c.project));
    PageAnalysis text;
    text.boxes = QList<PDFTextBox>{{"Ex. nr.", 0.9f, QRectF(0.05, 0.04, 0.06, 0.02)},
                                   {"Cijfer", 0.9f, QRectF(0.85, 0.04, 0.06, 0.02)}};
    c.project.ocr.insert(inner, text);
    h = ExamPaperAnnotations::header(inner, c.project);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->name, collegeName);
    EXPECT_TRUE(h->grade && h->total);

    // Every page of a loose scan is a set of its own here, so each is a loose front.
    const QSet<PageRef> fronts = ExamPaperAnnotations::looseSetFronts(c.project);
    EXPECT_EQ(fronts, (QSet<PageRef>{c.page(c.loose, 0), c.page(c.loose, 1), c.page(c.loose, 2), c.page(c.loose, 3)}));
    EXPECT_EQ(ExamPaperAnnotations::header(c.page(c.loose, 3), c.project, fronts)->total, defaultTotal);
    EXPECT_FALSE(ExamPaperAnnotations::header(c.page(c.loose, 3), c.project, QSet<PageRef>{}));

    // Pages that are not there.
    EXPECT_FALSE(ExamPaperAnnotations::header(c.page(c.loose, 4), c.project));
    EXPECT_FALSE(ExamPaperAnnotations::header(PageRef{QUuid::createUuid(), 0}, c.project));
    c.project.scans[0].removedPageIndices = QSet<qint64>{0};
    EXPECT_FALSE(ExamPaperAnnotations::header(c.page(c.loose, 0), c.project));
}

TEST(ExamPaperAnnotations, SwitchesSuppressionsAndDraggedCentres)
{
    Class c;
    c.anna().scores = {{"1", 20}, {"2", 10}};
    const PageRef first = c.page(c.loose, 0);

    c.anna().examPaperAnnotationCenters = QMap<PageRef, QMap<Kind, QPointF>>{{first, {{Kind::grade, QPointF(0.5, 0.2)}}}};
    auto labels = ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_FALSE(labels[0].center);
    EXPECT_EQ(labels[1].center, QPointF(0.5, 0.2));

    c.project.suppressedExamFields = QMap<PageRef, QSet<ExamPaperField>>{{first, {ExamPaperField::grade}}};
    EXPECT_EQ(kindsAndTexts(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true)),
              (QList<std::pair<Kind, QString>>{{Kind::total, "30/45"}}));
    c.project.suppressedExamFields.reset();

    ProjectExportOptions options;
    options.gradeFrameVisible = false;
    c.project.exportOptions = options;
    EXPECT_EQ(ExamPaperAnnotations::labels(c.anna(), c.project, c.all(), true).size(), 1);
    EXPECT_EQ(ExamPaperAnnotations::overprintLabels(c.anna(), c.project, c.all()).size(), 1);
    options.totalFrameVisible = false;
    c.project.exportOptions = options;
    EXPECT_TRUE(ExamPaperAnnotations::overprintLabels(c.anna(), c.project, c.all()).isEmpty());

    // The older project-wide switch applies while the options leave the frames unset.
    c.project.exportOptions = ProjectExportOptions();
    c.project.overprintHeaderFields = OverprintHeaderFields{false, true};
    EXPECT_EQ(kindsAndTexts(ExamPaperAnnotations::overprintLabels(c.anna(), c.project, c.all())),
              (QList<std::pair<Kind, QString>>{{Kind::total, "30/45"}}));
    EXPECT_EQ(OverprintHeaderFields(), (OverprintHeaderFields{true, true}));
}

struct FooterTemplate {
    Preferences preferences;
    FooterTemplate() { Preferences::setStandardForTesting(&preferences); }
    ~FooterTemplate() { Preferences::setStandardForTesting(nullptr); }
};

TEST(ExamPaperFooters, DefaultTemplateInBothLanguages)
{
    const FooterTemplate defaults;
    Class c;
    c.project.className = QStringLiteral("3B");
    c.project.questions = {test::question("1", 20), test::question("2", 20)};
    c.anna().scores = {{"1", 20}, {"2", 7}};
    const QString grade = QLocale("nl_NL").toString(*ResultsSummary::provisionalGrade(27, 40, 1, ProvisionalGradeMethod::cito), 'f', 1);
    const PageRef second = c.page(c.loose, 1);

    auto footer = [&](const std::optional<QString>& reference) {
        const auto f = ExamPaperAnnotations::footers(c.project, {second}, reference);
        return f.size() == 1 ? f[0].text : QString();
    };
    EXPECT_EQ(footer(QStringLiteral(" Toets 5 ")),
              "Anna | 3B | pagina 2/4 | scorepunten 27/40 | cijfer " + grade + " (voorlopig) | N=1,0 (Cito) | Toets 5");
    c.project.gradesFinalized = true;
    EXPECT_EQ(footer(QStringLiteral("Toets 5")),
              "Anna | 3B | pagina 2/4 | scorepunten 27/40 | cijfer " + grade + " | N=1,0 (Cito) | Toets 5");
    c.project.gradesFinalized.reset();

    ProjectExportOptions english;
    english.footerLanguage = ExamPaperFooterLanguage::english;
    c.project.exportOptions = english;
    c.project.provisionalGradeMethod = ProvisionalGradeMethod::standard;
    c.project.provisionalNorm = 1.25;
    const QString standardGrade =
        QLocale("en_GB").toString(*ResultsSummary::provisionalGrade(27, 40, 1.25, ProvisionalGradeMethod::standard), 'f', 1);
    EXPECT_EQ(footer(std::nullopt), "Anna | 3B | page 2/4 | points 27/40 | grade " + standardGrade +
                                        " (provisional) | N=1.25 (Standard) | Untitled");
    c.project.exportOptions = ProjectExportOptions();
    c.project.className = QStringLiteral("  ");
    c.project.provisionalNorm.reset();
    EXPECT_TRUE(footer(QStringLiteral(" ")).endsWith(" | N=0,5 (Standaard) | Naamloos"));
    EXPECT_TRUE(footer(QStringLiteral(" ")).startsWith("Anna | Klas | "));

    // Footers switched off: none anywhere.
    ProjectExportOptions off;
    off.footerVisible = false;
    c.project.exportOptions = off;
    EXPECT_TRUE(ExamPaperAnnotations::footers(c.project, c.all(), QStringLiteral("x")).isEmpty());
}

TEST(ExamPaperFooters, PagesWithoutPupilsAndTheTeachersTemplate)
{
    const FooterTemplate footer;
    Class c;
    c.project.students[1].setPages({}); // the booklet's pages belong to nobody
    Preferences::standard().setValue(TokenTemplates::footerKey, QStringLiteral("{{student}}: {{scoreLabel}}, "
                                                                                "{{gradeLabel}}, {{page}} {{nope}}"));
    const PageRef unassigned = c.page(c.booklet, 5);
    const auto footers = ExamPaperAnnotations::footers(c.project, {unassigned, PageRef{QUuid::createUuid(), 0}}, {});
    ASSERT_EQ(footers.size(), 1);
    // The position counts within the page's linking sheet.
    EXPECT_EQ(footers[0].text, QStringLiteral("Niet gekoppeld: scorepunten \u2013, cijfer \u2013, 2/4 \u2013"));

    // A pupil with one graded question: points over the full maximum and a provisional grade.
    c.anna().scores = {{"2", 9}};
    Preferences::standard().setValue(TokenTemplates::footerKey, QStringLiteral("{{score}} {{grade}}"));
    EXPECT_EQ(ExamPaperAnnotations::footers(c.project, {c.page(c.loose, 0)}, {})[0].text, QStringLiteral("9/45 2,8 (voorlopig)"));
    c.project.questions = {test::question("1", 0), test::question("2", 0)};
    c.anna().scores = {{"2", 0}};
    EXPECT_EQ(ExamPaperAnnotations::footers(c.project, {c.page(c.loose, 0)}, {})[0].text, QStringLiteral("\u2013 \u2013"));

    // In the order of the project's pages; a dragged footer keeps its centre on its page only.
    c.anna().examPaperAnnotationCenters =
        QMap<PageRef, QMap<Kind, QPointF>>{{c.page(c.loose, 1), {{Kind::footer, QPointF(0.5, 0.5)}}}};
    const auto all = ExamPaperAnnotations::footers(c.project, c.all(), {});
    ASSERT_EQ(all.size(), 12);
    EXPECT_EQ(all[0].page, c.page(c.loose, 0));
    EXPECT_EQ(all[11].page, c.page(c.booklet, 7));
    EXPECT_FALSE(all[0].center);
    EXPECT_EQ(all[1].center, QPointF(0.5, 0.5));
    EXPECT_EQ(all[0].box, all[11].box);
    EXPECT_NEAR(all[0].box.left(), 0.04, 1e-12);
    EXPECT_NEAR(all[0].box.width(), 0.92, 1e-12);
    EXPECT_GT(all[0].box.top(), 0.96);
    EXPECT_LT(all[0].box.top(), 0.967);
}

TEST(ExamPaperFooters, SampleValuesOfTheTemplateWindow)
{
    EXPECT_TRUE(ExamPaperAnnotations::footerPreviewValues(nullptr, QStringLiteral("x")).isEmpty());
    Class c;
    c.anna().scores = {{"1", 20}};
    TokenValues v = ExamPaperAnnotations::footerPreviewValues(&c.project, QStringLiteral("Toets 5"));
    EXPECT_EQ(v.size(), 11);
    EXPECT_EQ(v.value("student"), "Anna");
    EXPECT_EQ(v.value("page"), "1/4");
    EXPECT_EQ(v.value("reference"), "Toets 5");
    EXPECT_EQ(v.value("score"), "20/45");

    c.project.students.clear();
    v = ExamPaperAnnotations::footerPreviewValues(&c.project, std::nullopt);
    EXPECT_EQ(v.value("student"), "Niet gekoppeld");
    EXPECT_EQ(v.value("page"), "1/12");
    EXPECT_EQ(v.value("reference"), "Naamloos");
    c.project.scans.clear();
    EXPECT_EQ(ExamPaperAnnotations::footerPreviewValues(&c.project, std::nullopt).value("page"), "1/1");
}

} // namespace exam_paper_annotations_test
