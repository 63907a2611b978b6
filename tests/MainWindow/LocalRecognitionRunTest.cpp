/*
 * Runs name recognition on scanned pages in two stages and checks each of them. The run takes a
 * request, a stop token and a report callback, and returns an edit; the project changes when that
 * edit is called with it and with the state of the window. Tests can therefore inspect the project
 * between the stages, apply one edit twice, or apply it to a project that has changed since. The
 * last test measures the assignments against a file of known answers.
 */
#include "Zervikon/MainWindow/LocalRecognitionRun.h"

#include "Zervikon/Workflow/WorkflowActions.h"
#include "tests/support/ClassProject.h"
#include "tests/support/NameFixtures.h"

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

// Describes the window at the time the edit is applied, which is separate from the request made
// before the run. The assign function is replaceable, and the class test puts the real workflow
// action in its place.
RecognitionWindow assigningWindow()
{
    RecognitionWindow w;
    w.assigning = true;
    w.assign = test::pageAssignment();
    return w;
}

// Collects progress under a lock, so the callback may be called from a thread other than the
// test's. The callback keeps a pointer to this object, which must outlive the run.
struct Reports {
    std::mutex lock;
    QStringList texts;
    QList<double> fractions;
    RecognitionReport callback(std::function<void()> after = {})
    {
        return [this, after](const std::optional<QString>& text, std::optional<double> fraction) {
            {
                const std::lock_guard guard(lock);
                // Text and fraction are separate optionals: a report may carry either one, and a
                // missing value adds nothing to its list.
                if (text)
                    texts << *text;
                if (fraction)
                    fractions << *fraction;
            }
            // Called after the inner block has released the lock. The stop test takes the same
            // lock in its function, and since std::mutex is not recursive, calling it inside the
            // block would deadlock.
            if (after)
                after();
        };
    }
};

TEST(RecognitionRun, NamesAreReadStoredAndAssignedInOneEdit)
{
    // The third page has an empty name. It must end without an owner, yet still count as read and
    // fully searched like the other two.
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
    // Progress may stand still but not go back, since is_sorted accepts equal neighbours.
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
        // The text for page 2 is the sign that page 1 is done. The texts accumulate, so this stays
        // true for later reports, and a repeated request_stop has no further effect.
        if (reports.texts.contains("Herkenning 2/6"))
            stop.request_stop();
    }));
    ASSERT_TRUE(edit);
    edit(c.project, assigningWindow());
    // How many pages are finished when the stop takes effect is not fixed, so from 1 to 5 of the 6
    // are accepted.
    EXPECT_GE(c.project.ocr.size(), 1);
    EXPECT_LT(c.project.ocr.size(), 6);
    for (const PageAnalysis& a : c.project.ocr) {
        EXPECT_TRUE(a.boxes);
        // A page read before the stop keeps its text boxes but is not marked as searched, and no
        // page gets an owner from the partial result.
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
    // A freshly created id matches no scan in the project, which makes this page unreadable
    // without needing a damaged file.
    pages << PageRef{QUuid::createUuid(), 0};
    const RecognitionEdit edit = LocalRecognitionRun::run(namesOf(c.project, pages), {}, [](auto&&...) {});
    ASSERT_TRUE(edit);

    // The edit is applied first to a copy without scans and then to the intact project, showing
    // that the outcome depends on the project it is given and not on the one at the start of the
    // run.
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
    // The macro is a string literal that the compiler joins to the rest of the path, so it has to
    // be defined for the build.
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
        // Uses the application's own assignment, so that the test covers recognition and
        // assignment together.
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
                // A page index missing from the answers yields an empty name, so assigning such a
                // page to a named pupil fails as well.
                EXPECT_EQ(s.name, truth.value(p.pageIndex)) << "page " << p.pageIndex + 1;
                // The comparison adds 1 or 0. Wrong pages fail above, while unassigned pages
                // merely keep this count low: of the 12 A4 pages at least 4 must be right.
                right += s.name == truth.value(p.pageIndex);
            }
        EXPECT_GE(right, k.rightAtLeast);
    }
}

} // namespace recognition_run_test
