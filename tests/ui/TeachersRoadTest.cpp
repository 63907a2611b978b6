// The teacher's road through the app on the shared class 4B, driven with the window's own widgets:
// a new project, the class and questions, the scans and the reference documents, every set
// assigned, questions linked and graded for two pupils, the results, the corrected A4 export and
// the export into the workbook; then the saved project reopened from disk.
#include "tests/ui/AppFixture.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Lists/ManualEntryRowList.h"
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/SpreadsheetEntry.h"
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "tests/support/Appearance.h"
#include "tests/support/AssignStepHarness.h"
#include "tests/support/SpreadsheetProgram.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QLabel>
#include <QStandardPaths>
#include <QStyleHints>
#include <QToolBar>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace TeachersRoadTest {

const QString classFolder = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b");

QJsonObject truth()
{
    QFile file(classFolder + "/truth.json");
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QRectF unitRect(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()) : QRectF();
}

// Where a pupil wrote an answer: the page index in scans-a4.pdf and the answer's rectangle.
struct WrittenAnswer {
    qint64 page = -1;
    QRectF rect;
    QRectF firstLine;
};

QMap<QString, WrittenAnswer> answersOf(const QJsonObject& truth, const QString& pupil)
{
    QMap<QString, WrittenAnswer> out;
    for (const QJsonValue& page : truth["scans"]["scans-a4.pdf"]["pages"].toArray()) {
        if (page["pupil"].toString() != pupil)
            continue;
        for (const QJsonValue& a : page["answers"].toArray()) {
            const QString label = a["label"].toString();
            if (out.contains(label) || a["empty"].toBool())
                continue;
            const QJsonArray lines = a["lines"].toArray();
            out.insert(label, {page["page_index"].toInteger(), unitRect(a["rect"]),
                               lines.isEmpty() ? QRectF() : unitRect(lines.first()["rect"])});
        }
    }
    return out;
}

// The file panels of the windows: each answer is taken in turn and recorded.
struct RoadPanels final : WorkflowFilePanels {
    QStringList importPaths;
    std::optional<QString> savePath;
    std::optional<QString> folder;
    QStringList asked;
    std::optional<QStringList> chooseImportFiles(const ImportPanelRequest& request) override
    {
        asked << "open: " + request.title;
        if (importPaths.isEmpty())
            return std::nullopt;
        return QStringList{importPaths.takeFirst()};
    }
    std::optional<QString> chooseSaveLocation(const QString& filename, const QString&) override
    {
        asked << "save: " + filename;
        return std::exchange(savePath, std::nullopt);
    }
    std::optional<QString> chooseExportFolder(const FolderPanelRequest& request) override
    {
        asked << "folder: " + request.title;
        return std::exchange(folder, std::nullopt);
    }
};

// The process's peak resident size in bytes (VmHWM), 0 when unknown.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Measures how long the UI thread stays away from its event loop: a 5 ms timer notes the gap
// between its turns. Paused while the test itself blocks (its waits on other processes).
class StallWatch {
public:
    StallWatch()
    {
        timer_.setInterval(5);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        clock_.start();
        last_ = clock_.elapsed();
        timer_.start();
    }
    void pause() { paused_ = true; }
    void resume()
    {
        paused_ = false;
        last_ = clock_.elapsed();
    }
    // Also notes the peak resident size of the stage that ends, then starts the next stage's peak
    // from the present size.
    void setStage(const QString& stage)
    {
        notePeak();
        stage_ = stage;
    }
    void notePeak()
    {
        const qint64 peak = peakResidentBytes();
        if (!stage_.isEmpty())
            peakByStage_[stage_] = std::max(peakByStage_.value(stage_), peak);
        if (cachedImageBytes)
            mostCachedImageBytes_ = std::max(mostCachedImageBytes_, cachedImageBytes());
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    qint64 peakOf(const QString& stage) const { return peakByStage_.value(stage); }
    qint64 peak() const
    {
        qint64 most = 0;
        for (qint64 p : peakByStage_)
            most = std::max(most, p);
        return most;
    }
    // The bytes of the window's cached page images, noted with each stage's peak.
    std::function<qint64()> cachedImageBytes;
    qint64 mostCachedImageBytes() const { return mostCachedImageBytes_; }
    // The peak of each stage, as "stage: n MB".
    QStringList peaksByStage() const
    {
        QStringList out;
        for (auto it = peakByStage_.cbegin(); it != peakByStage_.cend(); ++it)
            out << it.key() + ": " + QString::number(double(it.value()) / 1e6, 'f', 1) + " MB";
        return out;
    }
    qint64 worst() const { return worst_; }
    const QString& worstStage() const { return worstStage_; }
    // The stalls above 100 ms per stage, as "stage: a, b ms".
    QStringList stallsByStage() const
    {
        QStringList out;
        for (auto it = overByStage_.cbegin(); it != overByStage_.cend(); ++it) {
            QStringList gaps;
            for (qint64 g : it.value())
                gaps << QString::number(g);
            out << it.key() + ": " + gaps.join(", ") + " ms";
        }
        return out;
    }
    int over(qint64 limit) const { return int(std::count_if(gaps_.cbegin(), gaps_.cend(), [&](qint64 g) { return g > limit; })); }

private:
    void tick()
    {
        const qint64 now = clock_.elapsed();
        if (!paused_) {
            const qint64 gap = now - last_ - timer_.interval();
            gaps_.append(gap);
            if (gap > worst_) {
                worst_ = gap;
                worstStage_ = stage_;
            }
            if (gap > 100)
                overByStage_[stage_].append(gap);
        }
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
    bool paused_ = false;
    QString stage_, worstStage_;
    QList<qint64> gaps_;
    QMap<QString, QList<qint64>> overByStage_;
    QMap<QString, qint64> peakByStage_;
    qint64 mostCachedImageBytes_ = 0;
};

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// How many pixels of the two images differ clearly inside a unit rectangle.
int changedPixels(const QImage& a, const QImage& b, const QRectF& unit)
{
    const QRect area = QRect(int(unit.x() * a.width()), int(unit.y() * a.height()), int(unit.width() * a.width()),
                             int(unit.height() * a.height()))
                           .intersected(a.rect())
                           .intersected(b.rect());
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 90)
                ++changed;
        }
    return changed;
}

const Student* named(const Project& p, const QString& name)
{
    for (const Student& s : p.students)
        if (s.name == name)
            return &s;
    return nullptr;
}

} // namespace TeachersRoadTest

using namespace TeachersRoadTest;

class TeachersRoad : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        WidgetWorkflowPresenter::setFilePanelsForTesting(&panels);
        folder = screenshotFolder();
    }
    void TearDown() override
    {
        WidgetWorkflowPresenter::setFilePanelsForTesting(nullptr);
        AppFixture::TearDown();
    }

    // Turns the event loop, with the app's clock following, until `done` or the time is up.
    bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < milliseconds) {
            QTest::qWait(10);
            clock.scheduler.advance(10ms);
        }
        return done();
    }
    void turn(int milliseconds = 50)
    {
        waitUntil([] { return false; }, milliseconds);
    }
    // Answers the next application-modal message box with the button titled `title` (until
    // stopAnswering()).
    void answerNextAlert(const QString& title)
    {
        alertPoll = std::make_unique<QTimer>();
        alertPoll->setInterval(20);
        QObject::connect(alertPoll.get(), &QTimer::timeout, [title, this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            alertsSeen << box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == title) {
                    alertPoll->stop();
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
        });
        alertPoll->start();
    }
    void stopAnswering() { alertPoll.reset(); }

    ProjectMainWindow* newProject()
    {
        presenter.openChoice = DocumentPresenter::OpenChoice{{}, true};
        app->launch();
        clock.scheduler.advance(200ms);
        clock.scheduler.runDue();
        settle();
        if (DocumentController::shared().documents().isEmpty())
            return nullptr;
        Document* d = DocumentController::shared().documents().first();
        return d->windows().isEmpty() ? nullptr : qobject_cast<ProjectMainWindow*>(d->windows().first());
    }

    void shot(ProjectMainWindow* w, const QString& name) { shotOf(hostOf(w), name); }
    // A sheet is a window of its own: it is grabbed by itself.
    void shotOf(QWidget* window, const QString& name)
    {
        turn(80);
        // The scan pages in sight are drawn first, as the teacher sees them a moment later.
        waitUntil([window] {
            for (ScanPaperView* paper : window->findChildren<ScanPaperView*>())
                if (paper->isVisible() && !paper->visibleRegion().isEmpty() && !paper->showsImage())
                    return false;
            return true;
        }, 10000);
        // The grab and the file are the test's own work, not the app's.
        stalls.pause();
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        image.save(folder + QStringLiteral("/TeachersRoad-%1-%2.png").arg(++shots, 2, 10, QChar(u'0')).arg(name));
        stalls.resume();
    }

    // Triggers a menu command of the window as its menu item does; false when it is missing or off.
    bool trigger(ProjectMainWindow* w, const QString& name)
    {
        AppMenus* m = menus(w);
        m->refresh();
        QAction* a = m->action(name);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }

    // Opens the toolbar's import menu with a click and clicks the item whose title starts with `title`.
    bool chooseImport(ProjectMainWindow* w, const QString& title)
    {
        ContentView* content = w->content();
        QWidget* button = nullptr;
        for (QWidget* c : content->workspaceToolbar()->findChildren<QWidget*>(QStringLiteral("import")))
            if (c->isVisible())
                button = c;
        if (!button || !button->isEnabled())
            return false;
        const auto open = [&] { return content->actionMenuOverlay() && content->actionMenuOverlay()->isVisible(); };
        if (!open())
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        if (!waitUntil(open, 3000))
            return false;
        ActionMenuPopover* menu = content->actionMenuOverlay()->popover();
        if (!menu)
            return false;
        for (int i = 0; i < menu->items().size(); ++i)
            if (menu->items()[i].title.startsWith(title) && menu->items()[i].enabled && menu->row(i)) {
                QTest::mouseClick(menu->row(i), Qt::LeftButton, {}, menu->row(i)->rect().center());
                return true;
            }
        QStringList titles;
        for (const ActionMenuItem& i : menu->items())
            titles << i.title + (i.enabled ? "" : " (off: " + i.help.value_or("") + ")");
        std::printf("[road] the import menu offers: %s\n", qPrintable(titles.join(" | ")));
        return false;
    }

    // Opens the toolbar's export menu with a click and triggers the item titled `title`.
    bool chooseExport(ProjectMainWindow* w, const QString& title)
    {
        CircularToolbarMenu* button = nullptr;
        for (auto* c : w->content()->workspaceToolbar()->findChildren<CircularToolbarMenu*>(QStringLiteral("export")))
            if (c->isVisible())
                button = c;
        if (!button || !button->isEnabled())
            return false;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        if (!waitUntil([&] { return button->menu() && button->menu()->isVisible(); }, 3000))
            return false;
        QMenu* menu = button->menu();
        for (QAction* a : menu->actions())
            if (a->text() == title && a->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return true;
            }
        menu->close();
        return false;
    }

    // Types text key by key, letters outside ASCII (ë, Ö) as the keyboard delivers them.
    static void typeText(QWidget* field, const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }

    RoadPanels panels;
    StallWatch stalls;
    QString folder;
    QStringList alertsSeen;
    std::unique_ptr<QTimer> alertPoll;
    int shots = 0;
};

TEST_F(TeachersRoad, AWholeTestOfTheClassFromANewProjectToTheWorkbook)
{
    const QJsonObject t = truth();
    ASSERT_FALSE(t.isEmpty());
    const qint64 residentAtStart = residentBytes();
    stalls.start();

    // ---- A new project from the open panel.
    stalls.setStage("nieuw project");
    ProjectMainWindow* w = newProject();
    ASSERT_TRUE(w);
    WindowTabHost* host = hostOf(w);
    host->resize(1400, 860);
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    ContentView* content = w->content();
    ProjectDocument& doc = w->document();
    stalls.cachedImageBytes = [content] { return qint64(content->controller().scanPageSizeCache().recentImages().totalCost()); };
    EXPECT_EQ(content->workStep(), WorkStep::assignment);
    shot(w, "nieuw-project");

    // ---- The class and the questions from the teacher's workbook.
    stalls.setStage("klas en opgaven");
    panels.importPaths = {classFolder + "/leerlingen.xlsx"};
    ASSERT_TRUE(chooseImport(w, "Excel importeren"));
    ASSERT_TRUE(waitUntil([&] { return doc.project().students.size() == 24; }, 20000)) << doc.project().students.size();
    EXPECT_EQ(doc.project().questions.size(), 8);
    EXPECT_EQ(doc.project().workbookName, QStringLiteral("leerlingen.xlsx"));
    shot(w, "klas-en-opgaven");

    // ---- The scans, the test and its worked solutions.
    const std::pair<QString, QString> imports[] = {{"Leerlingwerk importeren", "scans-a4.pdf"},
                                                   {"Toetsopgaven importeren", "toets.pdf"},
                                                   {"Correctiemodel importeren", "uitwerkingen.pdf"}};
    for (const auto& [item, file] : imports) {
        stalls.setStage("import " + file);
        panels.importPaths = {classFolder + "/" + file};
        ASSERT_TRUE(waitUntil([&] { return chooseImport(w, item); }, 5000)) << item.toStdString();
        ASSERT_TRUE(waitUntil([&] { return panels.importPaths.isEmpty(); }, 5000)) << file.toStdString();
        const auto installed = [&] {
            const Project& p = doc.project();
            if (file == "scans-a4.pdf")
                return p.scans.size() == 1 && p.allPages().size() == 48;
            return file == "toets.pdf" ? p.exercise.has_value() : p.solution.has_value();
        };
        ASSERT_TRUE(waitUntil(installed, 30000)) << file.toStdString();
        shot(w, "import-" + QFileInfo(file).baseName());
    }
    const Project imported = doc.project();
    const ScanFile scan = imported.scans.first();

    // ---- Every set to its pupil: the pupil's row dragged onto the set's heading.
    stalls.setStage("toewijzen");
    auto* assign = content->workspace()->findChild<AssignStepPane*>();
    ASSERT_TRUE(assign);
    AssignListView* list = assign->list();
    list->dragSource = [list](const QDropEvent*) { return list; }; // the list's own drag
    QList<QList<PageRef>> setsOfPupils;
    QStringList pupilsOfSets;
    for (const QJsonValue& set : t["sets"].toArray()) {
        if (set["file"].toString() != "scans-a4.pdf")
            continue;
        QList<PageRef> pages;
        for (const QJsonValue& index : set["pages"].toArray())
            pages.append(PageRef{scan.id, index.toInteger()});
        setsOfPupils << pages;
        pupilsOfSets << set["pupil"].toString();
    }
    ASSERT_EQ(setsOfPupils.size(), 24);
    const QList<AssignmentScanSet> shownSets = assign->currentList().sets;
    std::printf("[road] after the import the assign list shows %lld sets\n", qlonglong(shownSets.size()));
    // Drags the row of `from` onto the middle of row `to` with the list's own drag events.
    const auto dragRow = [&](int from, int to) {
        const bool taken = test::dragAssignRow(list, from, to);
        turn(20);
        return taken;
    };
    const auto rowOf = [&](const QString& key) { return list->listModel()->indexOfKey(key); };
    const auto setHolding = [&](const PageRef& page) -> std::optional<AssignmentScanSet> {
        for (const AssignmentScanSet& set : assign->currentList().sets)
            if (set.pages.contains(page))
                return set;
        return std::nullopt;
    };
    for (int k = 0; k < setsOfPupils.size(); ++k) {
        const Student* pupil = named(doc.project(), pupilsOfSets[k]);
        ASSERT_TRUE(pupil) << pupilsOfSets[k].toStdString();
        const QList<PageRef>& pages = setsOfPupils[k];
        // Pages that are no set of their own yet: the later pages' sets dragged onto the first's heading.
        for (qsizetype i = 1; i < pages.size(); ++i) {
            const auto first = setHolding(pages.first());
            const auto other = setHolding(pages[i]);
            ASSERT_TRUE(first && other);
            if (first->id == other->id)
                continue;
            ASSERT_TRUE(dragRow(rowOf(AssignListKeys::set(other->id)), rowOf(AssignListKeys::set(first->id))))
                << pupilsOfSets[k].toStdString() << " page " << pages[i].pageIndex;
            ASSERT_TRUE(waitUntil([&] { return setHolding(pages.first()) && setHolding(pages.first())->pages.contains(pages[i]); }, 3000));
        }
        const auto set = setHolding(pages.first());
        ASSERT_TRUE(set);
        EXPECT_EQ(set->pages, pages);
        ASSERT_TRUE(dragRow(rowOf(AssignListKeys::student(pupil->id)), rowOf(AssignListKeys::set(set->id))))
            << pupilsOfSets[k].toStdString();
        ASSERT_TRUE(waitUntil([&] { return named(doc.project(), pupilsOfSets[k])->pages == setsOfPupils[k]; }, 3000))
            << pupilsOfSets[k].toStdString();
        if (k == 1)
            shot(w, "toewijzen-bezig");
    }
    for (const Student& s : doc.project().students)
        EXPECT_EQ(s.pages.size(), 2) << s.name.toStdString();
    shot(w, "toewijzen-klaar");

    // ---- Questions 1 to 3 linked for two pupils: each dropped where the pupil wrote its answer.
    stalls.setStage("koppelen");
    ASSERT_TRUE(trigger(w, "step.linking")) << "step.linking";
    // The mounted pane, looked up anew after each change (the window may mount it again).
    const auto linkPane = [&]() -> LinkStepPane* {
        QWidget* shown = content->workspace();
        if (!shown)
            return nullptr;
        if (auto* pane = dynamic_cast<LinkStepPane*>(shown))
            return pane;
        return shown->findChild<LinkStepPane*>();
    };
    ASSERT_TRUE(waitUntil([&] { return content->workStep() == WorkStep::linking && linkPane() && linkPane()->isVisible(); }));
    const QStringList linked{"1", "2a", "2b", "3"};
    // The first two pupils of the stack who answered all of them.
    QStringList twoPupils;
    for (const QString& name : pupilsOfSets) {
        const QMap<QString, WrittenAnswer> answers = answersOf(t, name);
        if (twoPupils.size() < 2 && std::all_of(linked.cbegin(), linked.cend(), [&](const QString& l) { return answers.contains(l); }))
            twoPupils << name;
    }
    ASSERT_EQ(twoPupils.size(), 2);
    for (const QString& name : twoPupils) {
        const Student* pupil = named(doc.project(), name);
        ASSERT_TRUE(pupil);
        const QUuid id = pupil->id;
        const QSet<PageRef> pupilPages(pupil->pages.cbegin(), pupil->pages.cend());
        const QMap<QString, WrittenAnswer> answers = answersOf(t, name);
        for (const QString& label : linked) {
            ASSERT_TRUE(answers.contains(label)) << name.toStdString() << " " << label.toStdString();
            const WrittenAnswer& a = answers[label];
            const PageRef page{scan.id, a.page};
            const int steps = doc.undoStack().count();
            LinkStepPane* link = linkPane();
            ASSERT_TRUE(link);
            // The question's row clicked in the sidebar: the scan pane follows with the pupil's pages.
            LinkStepListView* questions = link->questionList();
            const QString key = LinkStepListRows::key(StudentQuestionRow{id, label});
            const QRect rect = questions->revealedRect(key);
            ASSERT_FALSE(rect.isEmpty()) << name.toStdString() << " " << label.toStdString();
            QTest::mouseClick(questions->viewport(), Qt::LeftButton, {}, rect.center());
            ASSERT_TRUE(waitUntil([&] {
                LinkStepPane* l = linkPane();
                return l && l->headingTitle() == name &&
                       QSet<PageRef>(l->shownPages().cbegin(), l->shownPages().cend()) == pupilPages &&
                       l->scanView()->paper(page);
            }, 5000)) << name.toStdString() << " " << label.toStdString() << ": header " << linkPane()->headingTitle().toStdString();
            turn(50);
            // The row dragged onto the answer, the page scrolled so that the answer is in sight.
            link = linkPane();
            questions = link->questionList();
            const int row = questions->indexOfKey(key);
            const auto item = questions->dragItem(row);
            ASSERT_TRUE(item) << label.toStdString();
            std::unique_ptr<QMimeData> data(questions->mimeDataFor(*item));
            ScanScrollView* view = link->scanView();
            view->dragSource = [questions](const QDropEvent*) { return questions; };
            const auto pointOnPage = [&] {
                QWidget* paper = view->paper(page);
                const QPointF unit = a.rect.center();
                return paper ? paper->mapTo(view->viewport(), QPoint(int(unit.x() * paper->width()),
                                                                      int(unit.y() * paper->height())))
                             : QPoint(-1, -1);
            };
            if (!view->viewport()->rect().adjusted(20, 20, -20, -20).contains(pointOnPage())) {
                QWidget* paper = view->paper(page);
                const QPoint inStack = paper->mapTo(view->widget(), QPoint(int(a.rect.center().x() * paper->width()),
                                                                           int(a.rect.center().y() * paper->height())));
                view->ensureVisible(inStack.x(), inStack.y(), 60, 120);
                turn(50);
            }
            const QPoint target = pointOnPage();
            ASSERT_TRUE(view->viewport()->rect().contains(target)) << label.toStdString();
            QDragEnterEvent enter(target, Qt::CopyAction, data.get(), Qt::LeftButton, {});
            QApplication::sendEvent(view->viewport(), &enter);
            QDragMoveEvent move(target, Qt::CopyAction, data.get(), Qt::LeftButton, {});
            QApplication::sendEvent(view->viewport(), &move);
            EXPECT_TRUE(move.isAccepted()) << name.toStdString() << " " << label.toStdString();
            QDropEvent drop(QPointF(target), Qt::CopyAction, data.get(), Qt::LeftButton, {});
            QApplication::sendEvent(view->viewport(), &drop);
            EXPECT_TRUE(drop.isAccepted()) << name.toStdString() << " " << label.toStdString();
            EXPECT_EQ(doc.undoStack().count(), steps + 1);
            turn(20);
            const Student* stored = named(doc.project(), name);
            EXPECT_EQ(stored->questionPages.value(label), page) << name.toStdString() << " " << label.toStdString();
            EXPECT_EQ(linkPane()->headingTitle(), name) << label.toStdString();
        }
        shot(w, "koppelen-" + QString::number(twoPupils.indexOf(name) + 1));
    }

    // ---- The linked answers graded with clicks on the scan: question 1 deductively (one cross),
    // question 2a additively (two ticks).
    stalls.setStage("nakijken");
    ASSERT_TRUE(trigger(w, "step.marking")) << "step.marking";
    ASSERT_TRUE(waitUntil([&] { return content->workStep() == WorkStep::marking && dynamic_cast<GradingStepPane*>(content->workspace()); }));
    auto* grading = dynamic_cast<GradingStepPane*>(content->workspace());
    ASSERT_TRUE(grading);
    // The workbook brought the teacher's earlier points along: grading on the scans starts over
    // with "Zervikon resetten…" of the edit menu, confirmed.
    ASSERT_TRUE(trigger(w, "reset"));
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(doc.project().students.cbegin(), doc.project().students.cend(), [](const Student& s) { return s.scores.isEmpty(); });
    }, 3000)) << alerts.asked.join(", ").toStdString();
    grading = dynamic_cast<GradingStepPane*>(content->workspace());
    ASSERT_TRUE(grading);
    struct Placed {
        QString pupil, question;
        PageRef page;
        QPointF at;
    };
    QList<Placed> placed;
    const auto clickOn = [&](const PageRef& page, QPointF unit) {
        auto* canvas = grading->findChild<ScanScrollView*>();
        if (!canvas || !waitUntil([&] { return canvas->paper(page) && !canvas->paper(page)->image().isNull(); }, 15000))
            return false;
        ScanPaperView* view = canvas->paper(page);
        const QPointF local = view->toWidget(view->state().viewPoint(unit));
        canvas->ensureVisible(qRound(view->x() + local.x()), qRound(view->y() + local.y()), 60, 60);
        turn(30);
        const QPoint at = view->toWidget(view->state().viewPoint(unit)).toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
        turn(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 30);
        return true;
    };
    const auto choose = [&](const QUuid& id, const QString& question) {
        const int row = grading->sidebarModel().indexOf(id, question);
        if (row < 0)
            return false;
        QListView* rows = grading->sidebar()->list();
        rows->scrollTo(grading->sidebarModel().index(row));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(grading->sidebarModel().index(row)).center());
        return waitUntil([&] { return content->controller().state().studentID == id && content->controller().state().questionNumber == question; }, 3000);
    };
    for (const QString& name : twoPupils) {
        const QUuid id = named(doc.project(), name)->id;
        const QMap<QString, WrittenAnswer> answers = answersOf(t, name);
        // Deductive: one cross on the first line takes a point off the maximum.
        ASSERT_TRUE(choose(id, "1")) << name.toStdString();
        trigger(w, "deductive"); // the default method, named for clarity
        const WrittenAnswer one = answers["1"];
        const QPointF crossAt(one.firstLine.isValid() ? one.firstLine.center() : one.rect.center());
        ASSERT_TRUE(clickOn(PageRef{scan.id, one.page}, crossAt));
        placed << Placed{name, "1", PageRef{scan.id, one.page}, crossAt};
        // Additive: two ticks give two points.
        ASSERT_TRUE(choose(id, "2a")) << name.toStdString();
        ASSERT_TRUE(trigger(w, "additive"));
        const WrittenAnswer two = answers["2a"];
        for (const double dy : {-0.2, 0.2}) {
            const QPointF at(two.rect.center().x(), two.rect.center().y() + dy * two.rect.height());
            ASSERT_TRUE(clickOn(PageRef{scan.id, two.page}, at));
            placed << Placed{name, "2a", PageRef{scan.id, two.page}, at};
        }
        const Student* graded = named(doc.project(), name);
        EXPECT_EQ(graded->scores.value("1"), 2) << name.toStdString(); // 3 points, one cross
        EXPECT_EQ(graded->scores.value("2a"), 2) << name.toStdString();
        shot(w, "nakijken-" + QString::number(twoPupils.indexOf(name) + 1));
    }

    // ---- The results.
    stalls.setStage("resultaten");
    ASSERT_TRUE(trigger(w, "step.analysis")) << "step.analysis";
    ASSERT_TRUE(waitUntil([&] { return content->workStep() == WorkStep::analysis; }));
    for (auto* picker : content->workspaceToolbar()->findChildren<ToolbarModePicker*>(QStringLiteral("analysis-mode")))
        if (picker->isVisible()) {
            const QPoint at = picker->buttonRect(int(AnalysisWorkspaceMode::statistics)).center().toPoint();
            QTest::mouseClick(picker, Qt::LeftButton, {}, at);
        }
    EXPECT_TRUE(waitUntil([&] {
        QWidget* statistics = content->workspace()->findChild<QWidget*>(QStringLiteral("analysis-statistics"));
        return statistics && statistics->isVisible();
    }, 5000));
    shot(w, "resultaten");
    // Numbers shown to a Dutch teacher carry the decimal comma, whatever the system's locale.
    {
        QWidget* statistics = content->workspace()->findChild<QWidget*>(QStringLiteral("analysis-statistics"));
        ASSERT_TRUE(statistics);
        const QRegularExpression comma(QStringLiteral("\\b\\d+,\\d+\\b"));
        const QRegularExpression point(QStringLiteral("\\b\\d+\\.\\d+\\b"));
        QStringList shown;
        for (const QLabel* label : statistics->findChildren<QLabel*>())
            if (label->isVisibleTo(statistics))
                shown << label->text();
        for (const QLineEdit* field : statistics->findChildren<QLineEdit*>())
            if (field->isVisibleTo(statistics))
                shown << field->text();
        EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [&](const QString& t) { return comma.match(t).hasMatch(); }))
            << shown.join(" | ").toStdString();
        for (const QString& text : shown)
            EXPECT_FALSE(point.match(text).hasMatch()) << text.toStdString();
    }

    // ---- The corrected A4 PDFs: one scan file, so one file through the save panel.
    stalls.setStage("pdf-export");
    const QString pdfPath = dir.filePath("Nagekeken leerlingwerk.pdf");
    panels.savePath = pdfPath;
    answerNextAlert(QStringLiteral("Exporteer toch"));
    ASSERT_TRUE(chooseExport(w, QStringLiteral("Leerlingwerk als A4-pdf exporteren…")));
    const bool pdfWritten = waitUntil([&] { return QFileInfo::exists(pdfPath) && !panels.savePath; }, 60000);
    stalls.pause();
    content->workflowActions().waitForBackgroundWork();
    stalls.resume();
    stopAnswering();
    ASSERT_TRUE(pdfWritten) << panels.asked.join(", ").toStdString() << " | " << alertsSeen.join(", ").toStdString();
    shot(w, "pdf-export");

    // ---- The grades into the teacher's workbook.
    stalls.setStage("excel-export");
    const QString xlsxPath = dir.filePath("Toetspunten.xlsx");
    panels.savePath = xlsxPath;
    answerNextAlert(QStringLiteral("Exporteer toch"));
    ASSERT_TRUE(chooseExport(w, QStringLiteral("Excel exporteren…")));
    const bool xlsxWritten = waitUntil([&] { return QFileInfo::exists(xlsxPath) && !panels.savePath; }, 60000);
    stalls.pause();
    content->workflowActions().waitForBackgroundWork();
    stalls.resume();
    stopAnswering();
    ASSERT_TRUE(xlsxWritten) << panels.asked.join(", ").toStdString() << " | " << alertsSeen.join(", ").toStdString();
    shot(w, "excel-export");
    // Copies beside the screenshots, to look at: the test's own work.
    stalls.pause();
    QFile::remove(folder + "/TeachersRoad-export.pdf");
    QFile::remove(folder + "/TeachersRoad-export.xlsx");
    QFile::copy(pdfPath, folder + "/TeachersRoad-export.pdf");
    QFile::copy(xlsxPath, folder + "/TeachersRoad-export.xlsx");
    stalls.resume();

    // ---- Saved through the save panel of the document layer.
    stalls.setStage("bewaren");
    const QString projectPath = dir.filePath("Wiskunde 4B.zervik");
    presenter.savePath = projectPath;
    ASSERT_TRUE(trigger(w, "save")) << "save";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(projectPath) && !doc.isEdited(); }, 60000)) << presenter.saveErrors.join(", ").toStdString();
    const Project worked = doc.project();
    stalls.pause();

    const qint64 projectBytes = QFileInfo(projectPath).size();
    // And the app opens it again in a window of its own.
    stalls.setStage("heropenen");
    stalls.cachedImageBytes = nullptr; // the first window goes
    stalls.resume();
    menus(w)->action("close")->trigger();
    settle();
    // Read on a worker, as the app opens a file.
    DocumentController::shared().setReadsInBackground(true);
    std::optional<DocumentController::OpenResult> opened;
    DocumentController::shared().openDocument(projectPath, true, [&](const DocumentController::OpenResult& r) { opened = r; });
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }, 30000));
    DocumentController::shared().setReadsInBackground(false);
    ASSERT_TRUE(opened->document) << (opened->error ? opened->error->description().toStdString() : std::string());
    ASSERT_FALSE(opened->document->windows().isEmpty());
    auto* again = qobject_cast<ProjectMainWindow*>(opened->document->windows().first());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->document().project().students.size(), 24);
    hostOf(again)->resize(1400, 860);
    shot(again, "heropend");
    stalls.pause();

    // The app's own peak, before the test reads the files itself.
    stalls.notePeak();
    const qint64 peak = stalls.peak();

    // ---- Read again from disk: everything done on the road is there.
    const MarkingDocument reread = MarkingDocument::fromFile(projectPath);
    EXPECT_EQ(reread.project.students.size(), 24);
    EXPECT_EQ(reread.project.questions.size(), 8);
    ASSERT_EQ(reread.project.scans.size(), 1);
    EXPECT_EQ(reread.project.scans.first().data(), fileBytes(classFolder + "/scans-a4.pdf"));
    EXPECT_EQ(reread.project.exercise, fileBytes(classFolder + "/toets.pdf"));
    EXPECT_EQ(reread.project.solution, fileBytes(classFolder + "/uitwerkingen.pdf"));
    for (int k = 0; k < setsOfPupils.size(); ++k)
        EXPECT_EQ(named(reread.project, pupilsOfSets[k])->pages, setsOfPupils[k]) << pupilsOfSets[k].toStdString();
    for (const QString& name : twoPupils) {
        const Student* s = named(reread.project, name);
        const Student* before = named(worked, name);
        EXPECT_EQ(s->scores, before->scores) << name.toStdString();
        EXPECT_EQ(s->paperMarks().size(), 3) << name.toStdString();
        for (const QString& label : linked)
            EXPECT_TRUE(s->questionPages.contains(label)) << name.toStdString() << " " << label.toStdString();
    }

    // ---- The exported PDF: sound, one page per scan page, the marks drawn where they were placed.
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) {
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdfPath});
        // qpdf inflates every scan image of the export: allow for a loaded machine.
        ASSERT_TRUE(qpdf.waitForFinished(480000));
        EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
    } else {
        std::printf("[road] qpdf is not installed: the structural check of the export is skipped\n");
    }
    const pdf::Document exported = pdf::Document::open(fileBytes(pdfPath));
    const pdf::Document original = pdf::Document::open(fileBytes(classFolder + "/scans-a4.pdf"));
    ASSERT_TRUE(exported.isValid());
    EXPECT_EQ(exported.pageCount(), 48);
    for (const Placed& p : placed) {
        const QSize pixels(595, 842);
        const QImage after = exported.page(int(p.page.pageIndex))->render(pixels);
        const QImage before = original.page(int(p.page.pageIndex))->render(pixels);
        const QRectF around(p.at.x() - 0.02, p.at.y() - 0.015, 0.04, 0.03);
        EXPECT_GT(changedPixels(before, after, around), 15) << p.pupil.toStdString() << " " << p.question.toStdString();
    }
    // A page nobody marked shows the scan unchanged apart from the footer.
    {
        const qint64 untouched = setsOfPupils[10].first().pageIndex;
        const QImage after = exported.page(int(untouched))->render(QSize(595, 842));
        const QImage before = original.page(int(untouched))->render(QSize(595, 842));
        EXPECT_LT(changedPixels(before, after, QRectF(0.1, 0.15, 0.8, 0.7)), 200);
    }

    // ---- The workbook: the graded cells hold the project's points and LibreOffice's recomputed
    // total of every row is the sum of its points.
    if (hasSpreadsheetProgram()) {
        const auto sheet = computedSheet(fileBytes(xlsxPath));
        ASSERT_TRUE(sheet);
        const QJsonObject columns = t["workbook"]["question_columns"].toObject();
        const auto column = [](const QString& letter) { return int(letter.at(0).unicode() - u'A'); };
        const int totalColumn = column(t["workbook"]["total_column"].toString());
        for (const QJsonValue& pupil : t["pupils"].toArray()) {
            const int row = pupil["workbook_row"].toInt() - 1;
            ASSERT_LT(row, sheet->size());
            const QStringList cells = sheet->at(row);
            ASSERT_GT(cells.size(), totalColumn);
            const QString name = pupil["name"].toString();
            EXPECT_EQ(cells[0], name);
            double sum = 0;
            for (auto it = columns.begin(); it != columns.end(); ++it)
                sum += cells[column(it.value().toString())].toDouble();
            EXPECT_DOUBLE_EQ(cells[totalColumn].toDouble(), sum) << name.toStdString();
            if (twoPupils.contains(name)) {
                const Student* s = named(worked, name);
                for (const QString& label : {QStringLiteral("1"), QStringLiteral("2a")})
                    EXPECT_EQ(cells[column(columns[label].toString())].toDouble(), s->scores.value(label))
                        << name.toStdString() << " " << label.toStdString();
            }
        }
        // A reader that does not recalculate on load shows the cached values the export wrote: the
        // category row as the teacher's workbook has it, and totals that are the sums of the points.
        const auto cached = computedSheet(fileBytes(xlsxPath), false);
        const auto original = computedSheet(fileBytes(classFolder + "/leerlingen.xlsx"), false);
        ASSERT_TRUE(cached && original);
        const int categoryRow = t["workbook"]["category_row"].toInt() - 1;
        ASSERT_LT(categoryRow, std::min(cached->size(), original->size()));
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            const int c = column(it.value().toString());
            const QString before = original->at(categoryRow).value(c);
            EXPECT_FALSE(before.isEmpty()) << it.key().toStdString();
            EXPECT_EQ(cached->at(categoryRow).value(c), before) << it.key().toStdString();
        }
        for (const QJsonValue& pupil : t["pupils"].toArray()) {
            const int row = pupil["workbook_row"].toInt() - 1;
            ASSERT_LT(row, cached->size());
            const QStringList cells = cached->at(row);
            ASSERT_GT(cells.size(), totalColumn);
            double sum = 0;
            for (auto it = columns.begin(); it != columns.end(); ++it)
                sum += cells[column(it.value().toString())].toDouble();
            EXPECT_DOUBLE_EQ(cells[totalColumn].toDouble(), sum) << "cached " << pupil["name"].toString().toStdString();
        }
    } else {
        std::printf("[road] soffice is not installed: the workbook's totals are not recomputed\n");
    }

    std::printf("[road] worst UI-thread stall: %lld ms (%s); stalls above 100 ms: %d (the aim: none)\n",
                qlonglong(stalls.worst()), qPrintable(stalls.worstStage()), stalls.over(100));
    for (const QString& line : stalls.stallsByStage())
        std::printf("[road]   %s\n", qPrintable(line));
    // The app's own size with an empty project window (libraries, fonts, the window's buffers) is
    // the peak of the first stage; what the class adds is measured above it.
    const qint64 emptyWindow = stalls.peakOf(QStringLiteral("nieuw project"));
    const double file = double(std::max<qint64>(projectBytes, 1));
    std::printf("[road] peak memory: %.1f MB (%.1f MB at the start, %.1f MB with the empty project window), so %.1f MB "
                "for the class: %.2f x the %.1f MB project file (the aim: under 3 x); the page images cached for the "
                "scan panes held %.1f MB of it (their limit: %.1f MB)\n",
                double(peak) / 1e6, double(residentAtStart) / 1e6, double(emptyWindow) / 1e6,
                double(peak - emptyWindow) / 1e6, double(peak - emptyWindow) / file, double(projectBytes) / 1e6,
                double(stalls.mostCachedImageBytes()) / 1e6, double(ScanPageSizeCache::recentImagesCostLimit) / 1e6);
    for (const QString& line : stalls.peaksByStage())
        std::printf("[road]   peak in %s\n", qPrintable(line));
    std::printf("[road] screenshots in %s\n", qPrintable(folder));
}

TEST_F(TeachersRoad, TheClassTypedAndPastedThenTheQuestionsFromTheWorkbook)
{
    const QJsonObject t = truth();
    QStringList names;
    for (const QJsonValue& pupil : t["pupils"].toArray())
        names << pupil["name"].toString();
    ASSERT_EQ(names.size(), 24);
    ProjectMainWindow* w = newProject();
    ASSERT_TRUE(w);
    hostOf(w)->resize(1400, 860);
    hostOf(w)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hostOf(w)));
    ContentView* content = w->content();
    ProjectDocument& doc = w->document();

    // Three pupils typed into rows of their own, the other 21 pasted as lines.
    ASSERT_TRUE(chooseImport(w, "Leerlingen handmatig toevoegen"));
    ManualAssessmentEntrySheet* sheet = nullptr;
    const auto shownEntrySheet = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<ManualAssessmentEntrySheet*>(top); s && s->isVisible())
                return s;
        return static_cast<ManualAssessmentEntrySheet*>(nullptr);
    };
    ASSERT_TRUE(waitUntil([&] { return (sheet = shownEntrySheet()); }, 3000));
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(sheet->rowList()->addButton(), Qt::LeftButton);
        const QUuid id = sheet->model().draft().rows.last().id;
        QLineEdit* field = sheet->rowList()->rowWidget(id)->valueField();
        QTest::mouseClick(field, Qt::LeftButton);
        typeText(field, names[i]);
    }
    QGuiApplication::clipboard()->setText(names.mid(3).join('\n'));
    QTest::mouseClick(sheet->pasteEditor()->viewport(), Qt::LeftButton);
    QTest::keyClick(sheet->pasteEditor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(sheet->pasteEditor()->toPlainText(), names.mid(3).join('\n'));
    shotOf(sheet, "getypt-en-geplakt");
    QTest::mouseClick(sheet->pasteButton(), Qt::LeftButton);
    ASSERT_EQ(sheet->model().draft().rows.size(), 24);
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return doc.project().students.size() == 24; }, 5000));
    QStringList stored;
    for (const Student& s : doc.project().students)
        stored << s.name;
    EXPECT_EQ(stored, names);
    EXPECT_TRUE(doc.project().questions.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !shownEntrySheet(); }, 3000));
    shot(w, "klas-getypt");

    // The questions from the workbook: its pupils are there already, so the merge asks first and
    // adds only the questions.
    panels.importPaths = {classFolder + "/leerlingen.xlsx"};
    ASSERT_TRUE(chooseImport(w, "Excel importeren"));
    WorkbookMergeConfirmation* confirm = nullptr;
    const bool asked = waitUntil([&] { return (confirm = qobject_cast<WorkbookMergeConfirmation*>(content->presenter().shownSheet())) && confirm->isVisible(); }, 20000);
    if (asked) {
        shotOf(confirm, "excel-samenvoegen");
        QTest::mouseClick(confirm->continueButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(waitUntil([&] { return doc.project().questions.size() == 8; }, 20000)) << (asked ? "asked" : "not asked");
    EXPECT_EQ(doc.project().students.size(), 24);
    shot(w, "opgaven-uit-excel");
}
