#include "Zervikon/LocalWork/LocalRecognitionRun.h"

#include "Zervikon/Workflow/WorkflowActions.h"
#include "tests/support/ClassProject.h"
#include "tests/support/NameFixtures.h"
#include "tests/support/QuestionStarts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <mutex>

using namespace zv;

namespace recognition_run_test {

RecognitionRequest namesOf(const Project& project, const QList<PageRef>& pages)
{
    RecognitionRequest r;
    r.scope = ScanRecognitionScope::names;
    r.pages = pages;
    r.project = project;
    return r;
}

RecognitionWindow assigningWindow()
{
    RecognitionWindow w;
    w.assigning = true;
    w.assign = test::pageAssignment();
    return w;
}

struct Reports {
    std::mutex lock;
    QStringList texts;
    QList<double> fractions;
    RecognitionReport callback(std::function<void()> after = {})
    {
        return [this, after](const std::optional<QString>& text, std::optional<double> fraction) {
            {
                const std::lock_guard guard(lock);
                if (text)
                    texts << *text;
                if (fraction)
                    fractions << *fraction;
            }
            if (after)
                after();
        };
    }
};

TEST(RecognitionRun, NamesAreReadStoredAndAssignedInOneEdit)
{
    test::NamedScans c({"Piet Jansen", "Jan de Vries", ""});
    Reports reports;
    const RecognitionEdit edit = LocalRecognitionRun::run(namesOf(c.project, c.pages()), {}, reports.callback());
    ASSERT_TRUE(edit);
    // Nothing reaches the project before the edit is applied.
    EXPECT_TRUE(c.project.ocr.isEmpty());
    const RecognitionEnd end = edit(c.project, assigningWindow());
    EXPECT_TRUE(end.changed);
    EXPECT_EQ(end.failure, std::nullopt);
    EXPECT_EQ(c.ownerOf(c.page(0)), c.pupil("Piet Jansen").id);
    EXPECT_EQ(c.ownerOf(c.page(1)), c.pupil("Jan de Vries").id);
    EXPECT_EQ(c.ownerOf(c.page(2)), std::nullopt);
    for (const PageRef& p : c.pages()) {
        ASSERT_TRUE(c.project.ocr.contains(p));
        const PageAnalysis& a = c.project.ocr[p];
        EXPECT_TRUE(a.boxes);
        EXPECT_TRUE(a.nameSearchComplete);
        EXPECT_EQ(a.nameRecognitionModels, QSet<LocalRecognitionModel>{LocalRecognitionModel::ocr});
    }
    EXPECT_TRUE(reports.texts.contains("Herkenning 1/3"));
    EXPECT_TRUE(std::is_sorted(reports.fractions.cbegin(), reports.fractions.cend()));
    // The same edit once more changes nothing.
    EXPECT_FALSE(edit(c.project, assigningWindow()).changed);
}

TEST(RecognitionRun, AStoppedRunKeepsOnlyTheTextItRead)
{
    test::NamedScans c({"Piet Jansen", "Jan de Vries", "Ada Bos", "Piet Jansen", "Ada Bos", "Jan de Vries"});
    std::stop_source stop;
    Reports reports;
    // Stop once the first page is done.
    const RecognitionEdit edit = LocalRecognitionRun::run(namesOf(c.project, c.pages()), stop.get_token(), reports.callback([&] {
        const std::lock_guard guard(reports.lock);
        if (reports.texts.contains("Herkenning 2/6"))
            stop.request_stop();
    }));
    ASSERT_TRUE(edit);
    edit(c.project, assigningWindow());
    EXPECT_GE(c.project.ocr.size(), 1);
    EXPECT_LT(c.project.ocr.size(), 6);
    for (const PageAnalysis& a : c.project.ocr) {
        EXPECT_TRUE(a.boxes);
        EXPECT_FALSE(a.nameSearchComplete);
    }
    for (const PageRef& p : c.pages())
        EXPECT_EQ(c.ownerOf(p), std::nullopt);
}

TEST(RecognitionRun, AResultForScansThatAreGoneWritesNothingAndUnreadablePagesAreCounted)
{
    test::NamedScans c({"Piet Jansen"});
    // A page of a scan that is not in the project cannot be read.
    QList<PageRef> pages = c.pages();
    pages << PageRef{QUuid::createUuid(), 0};
    const RecognitionEdit edit = LocalRecognitionRun::run(namesOf(c.project, pages), {}, [](auto&&...) {});
    ASSERT_TRUE(edit);

    Project without = c.project;
    without.scans.clear();
    const RecognitionEnd gone = edit(without, assigningWindow());
    EXPECT_FALSE(gone.changed);
    EXPECT_TRUE(without.ocr.isEmpty());

    const RecognitionEnd end = edit(c.project, assigningWindow());
    EXPECT_TRUE(end.changed);
    EXPECT_EQ(end.failure, "Eén onleesbare scanpagina is overgeslagen.");
    EXPECT_EQ(LocalRecognitionRun::skippedPagesMessage(3), "Er zijn 3 onleesbare scanpagina’s overgeslagen.");
}

// The shared class: its workbook and scans imported, nothing assigned; the name pass without a
// model as the app runs it. A wrong assignment is worse than none: every page it assigns is the
// right pupil's, and it assigns most of them.
TEST(RecognitionRun, TheClassScansGoToTheRightPupils)
{
    QFile truthFile(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
    ASSERT_TRUE(truthFile.open(QIODevice::ReadOnly));
    const QJsonObject scans = QJsonDocument::fromJson(truthFile.readAll()).object()[u"scans"].toObject();
    struct Case {
        const char* file;
        qint64 pages; // the first pages of the file, whole sets
        qsizetype rightAtLeast;
    };
    for (const Case& k : {Case{"scans-a4.pdf", 12, 4}, Case{"scans-a3-booklet.pdf", 8, 4}}) {
        SCOPED_TRACE(k.file);
        Project project = test::unassignedClassProject(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), {QString::fromLatin1(k.file)});
        QList<PageRef> pages = project.allPages().mid(0, k.pages);
        const RecognitionEdit edit = LocalRecognitionRun::run(namesOf(project, pages), {}, [](auto&&...) {});
        RecognitionWindow window = assigningWindow();
        window.assign = [](Project& p, const QList<PageRef>& pages, const QUuid& id) {
            return WorkflowActions::assignPages(p, pages, id);
        };
        edit(project, window);
        QHash<qint64, QString> truth;
        for (const QJsonValue& page : scans[QString::fromLatin1(k.file)][u"pages"].toArray())
            truth.insert(page[u"page_index"].toInteger(), page[u"pupil"].toString());
        qsizetype right = 0;
        for (const Student& s : project.students)
            for (const PageRef& p : s.pages) {
                EXPECT_EQ(s.name, truth.value(p.pageIndex)) << "page " << p.pageIndex + 1;
                right += s.name == truth.value(p.pageIndex);
            }
        EXPECT_GE(right, k.rightAtLeast);
    }
}

// The question run without a model over a few pupils of the class, sets assigned: what it places
// lies on the right page in the answer's band, and nothing is placed for a question left undone
// (a start at the label of a question left empty under it is no wrong placement).
// Émile Dupré answered 6 before 5 and left 4a undone; Zoë van den Berg wrote only the label of 1;
// Daniël Mulder left 3 undone.
TEST(RecognitionRun, TheClassQuestionStartsLieOnTheRightPages)
{
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b");
    Project project = test::assignedClassProject(folder);
    const QList<QString> pupils{QStringLiteral("Émile Dupré"), QStringLiteral("Zoë van den Berg"), QStringLiteral("Daniël Mulder")};
    QList<PageRef> pages;
    for (const Student& s : project.students)
        if (pupils.contains(s.name))
            pages += s.pages;
    ASSERT_EQ(pages.size(), 6);
    RecognitionRequest request;
    request.scope = ScanRecognitionScope::questions;
    request.pages = pages;
    request.references = {InputKind::exercise, InputKind::solution};
    request.project = project;
    Reports reports;
    const RecognitionEdit edit = LocalRecognitionRun::run(request, {}, reports.callback());
    ASSERT_TRUE(edit);
    const Project before = project;
    ASSERT_TRUE(edit(project, RecognitionWindow()).changed);
    EXPECT_TRUE(reports.texts.contains(QStringLiteral("Kantlijnen lezen · 3/3")));

    const QList<test::TruthAnswer> truth = test::truthAnswers(folder + QStringLiteral("/truth.json"));
    const test::StartScore score = test::scoreStarts(project, truth, project.scans.front().id, pupils);
    EXPECT_EQ(score.wrong, 0) << qPrintable(score.misses.join(u'\n'));
    EXPECT_EQ(score.unattemptedPlaced, 0) << qPrintable(score.misses.join(u'\n'));
    const test::StartScore answeredOutOfOrder = test::scoreStarts(project, truth, project.scans.front().id, {pupils[0]});
    EXPECT_EQ(answeredOutOfOrder.right, 7) << qPrintable(answeredOutOfOrder.misses.join(u'\n'));
    EXPECT_GE(answeredOutOfOrder.linked, 4);
    // Every page read is marked; the other pupils keep their pages unlinked.
    for (const PageRef& p : pages)
        EXPECT_TRUE(project.ocr.value(p).questionSearchComplete.value_or(false));
    for (qsizetype i = 0; i < project.students.size(); ++i)
        if (!pupils.contains(project.students[i].name))
            EXPECT_EQ(project.students[i], before.students[i]);
}

} // namespace recognition_run_test
