#pragma once
// What the teacher's roads through the app on the shared class 4B share: the class's truth file,
// the file panels answered in turn, the UI-thread stall watch and the peak memory, and a fixture
// that drives the window's own menus, toolbar and alerts and takes the screenshots of each step.
#include "tests/ui/AppFixture.h"

#include "Platform/Memory/MemoryPolicy.h"

#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Canvas/InlineCommentView.h"
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/GradingStep/GradingStepActions.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/LinkStep/QuestionLinkEditing.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceTabFade.h"
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "tests/support/Appearance.h"
#include "tests/support/ProcessStatus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QMimeData>
#include <QStyleHints>
#include <QUndoStack>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>

namespace zv::test::road {

using namespace std::chrono_literals;


const QString classFolder = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b");

inline QJsonObject truth()
{
    QFile file(classFolder + "/truth.json");
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

inline QRectF unitRect(const QJsonValue& value)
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

inline QMap<QString, WrittenAnswer> answersOf(const QJsonObject& truth, const QString& pupil)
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
inline qint64 peakResidentBytes() { return processStatusBytes("VmHWM"); }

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
    // Pauses nest: the watch counts again once every pause has been resumed.
    void pause() { ++pauses_; }
    void resume()
    {
        if (pauses_ > 0 && --pauses_ == 0)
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
    // Whether a recognition runs in the background; a gap counts as one while recognising when it
    // runs at either end of the gap.
    std::function<bool()> recognitionRuns;
    qint64 worstWhileRecognising() const { return worstWhileRecognising_; }
    int overWhileRecognising(qint64 limit) const
    {
        return int(std::count_if(recognisingGaps_.cbegin(), recognisingGaps_.cend(), [&](qint64 g) { return g > limit; }));
    }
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
        const bool recognising = recognitionRuns && recognitionRuns();
        if (pauses_ == 0) {
            const qint64 gap = now - last_ - timer_.interval();
            gaps_.append(gap);
            if (recognising || wasRecognising_) {
                recognisingGaps_.append(gap);
                worstWhileRecognising_ = std::max(worstWhileRecognising_, gap);
            }
            if (gap > worst_) {
                worst_ = gap;
                worstStage_ = stage_;
            }
            if (gap > 100) {
                overByStage_[stage_].append(gap);
            }
        }
        last_ = now;
        wasRecognising_ = recognising;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0, worstWhileRecognising_ = 0;
    int pauses_ = 0;
    bool wasRecognising_ = false;
    QString stage_, worstStage_;
    QList<qint64> gaps_, recognisingGaps_;
    QMap<QString, QList<qint64>> overByStage_;
    QMap<QString, qint64> peakByStage_;
    qint64 mostCachedImageBytes_ = 0;
};

inline qint64 residentBytes() { return processStatusBytes("VmRSS"); }

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// How many pixels of the two images differ clearly inside a unit rectangle.
inline int changedPixels(const QImage& a, const QImage& b, const QRectF& unit)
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

inline const Student* named(const Project& p, const QString& name)
{
    for (const Student& s : p.students)
        if (s.name == name)
            return &s;
    return nullptr;
}


} // namespace zv::test::road

namespace zv::test {

using namespace std::chrono_literals;

class RoadFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The app's allocation policy, which it sets as it starts.
        memory::returnBigBlocksWhenFreed();
        memory::keepReturningFreeMemory();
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
                    count();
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
    // The step's screenshot as the window is, then in the dark appearance ("-donker"), then back;
    // the change of appearance and its drawing are the test's doing, not stalls of the road.
    void shotInBoth(ProjectMainWindow* w, const QString& name)
    {
        shot(w, name);
        ContentView* content = w->content();
        stalls.pause();
        const QPalette previous = QApplication::palette();
        QApplication::setPalette(darkPalette());
        content->controller().update([](WindowState& s) { s.darkAppearance = true; });
        shot(w, name + "-donker");
        QApplication::setPalette(previous);
        content->controller().update([](WindowState& s) { s.darkAppearance = false; });
        turn(100);
        stalls.resume();
    }
    // A sheet is a window of its own: it is grabbed by itself.
    void shotOf(QWidget* window, const QString& name)
    {
        turn(80);
        // The scan pages in sight are drawn first, as the teacher sees them a moment later: a scan
        // that still glides or settles its zoom shows a stretched earlier frame meanwhile.
        QElapsedTimer drawing;
        drawing.start();
        // The scan panes' pages, not the frame layers over a reference document, which have no image.
        const auto scanPapers = [window] {
            QList<ScanPaperView*> papers;
            for (QScrollArea* area : window->findChildren<QScrollArea*>())
                if (auto* scan = dynamic_cast<ScanScrollView*>(area); scan && scan->isVisible())
                    for (ScanPaperView* paper : scan->papers())
                        if (paper->isVisible() && !paper->visibleRegion().isEmpty())
                            papers << paper;
            return papers;
        };
        const bool drawn = waitUntil([window, scanPapers] {
            // A step change's cover has lifted.
            for (WorkspaceFadeOverlay* cover : window->findChildren<WorkspaceFadeOverlay*>())
                if (cover->isVisible())
                    return false;
            for (QScrollArea* area : window->findChildren<QScrollArea*>())
                if (auto* scan = dynamic_cast<ScanScrollView*>(area);
                    scan && scan->isVisible() && (scan->isFocusAnimating() || scan->isZoomSettling()))
                    return false;
            for (ScanPaperView* paper : scanPapers())
                if (!paper->showsImage())
                    return false;
            return true;
        }, 10000);
        // And the pages show their ink, not the paper alone while a frame is still being drawn.
        const auto inked = [scanPapers] {
            for (ScanPaperView* paper : scanPapers()) {
                const QImage seen = paper->grab(paper->visibleRegion().boundingRect()).toImage().scaled(200, 200);
                const QRgb corner = seen.pixel(0, 0);
                int differing = 0;
                for (int y = 0; y < seen.height(); ++y)
                    for (int x = 0; x < seen.width(); ++x)
                        differing += qAbs(qGray(seen.pixel(x, y)) - qGray(corner)) > 60;
                if (differing < 40)
                    return false;
            }
            return true;
        };
        // The grabs are the test's own work: not counted as stalls, and a tenth of a second apart.
        bool showsInk = false;
        if (drawn) {
            QElapsedTimer inking;
            inking.start();
            while (true) {
                stalls.pause();
                showsInk = inked();
                stalls.resume();
                if (showsInk || inking.elapsed() > 5000)
                    break;
                turn(100);
            }
        }
        if (drawn && !showsInk)
            std::printf("[road] %s: a scan page in sight shows no ink after 5 s\n", qPrintable(name));
        if (!drawn || drawing.elapsed() > 2000)
            std::printf("[road] %s: the step and the scan pages in sight took %s\n", qPrintable(name),
                        drawn ? qPrintable(QStringLiteral("%1 ms to draw").arg(drawing.elapsed()))
                              : "more than 10 s to draw");
        // The grab and the file are the test's own work, not the app's.
        stalls.pause();
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        image.save(folder + "/" + shotPrefix + QStringLiteral("-%1-%2.png").arg(++shots, 2, 10, QChar(u'0')).arg(name));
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
        count();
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
                count(panels.importPaths.isEmpty() ? 2 : 3); // the button, the item, the file
                QTest::mouseClick(menu->row(i), Qt::LeftButton, {}, menu->row(i)->rect().center());
                return true;
            }
        QStringList titles;
        for (const ActionMenuItem& i : menu->items())
            titles << i.title + (i.enabled ? "" : " (off: " + i.help.value_or("") + ")");
        std::printf("[road] the import menu offers: %s\n", qPrintable(titles.join(" | ")));
        return false;
    }

    // Clicks an enabled button on show (one action).
    bool clickButton(QAbstractButton* button)
    {
        if (!button || !button->isVisible() || !button->isEnabled())
            return false;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        count();
        turn(30);
        return true;
    }
    // Opens the window's action menu with `opener` and clicks its enabled item titled `title`.
    bool chooseActionMenuItem(ContentView* content, QAbstractButton* opener, const QString& title)
    {
        if (!clickButton(opener))
            return false;
        const auto open = [&] { return content->actionMenuOverlay() && content->actionMenuOverlay()->isVisible(); };
        if (!waitUntil(open, 3000))
            return false;
        ActionMenuPopover* menu = content->actionMenuOverlay()->popover();
        for (int i = 0; menu && i < menu->items().size(); ++i)
            if (menu->items()[i].title == title && menu->items()[i].enabled && menu->row(i)) {
                QTest::mouseClick(menu->row(i), Qt::LeftButton, {}, menu->row(i)->rect().center());
                count();
                return true;
            }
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
                count(panels.savePath ? 3 : 2); // the button, the item, the file
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return true;
            }
        menu->close();
        return false;
    }

    // Exports with the export menu's `item` into `path` through the save panel, answering
    // "Exporteer toch"; the background work the export leaves is waited for outside the stall watch.
    ::testing::AssertionResult exportThroughSavePanel(ProjectMainWindow* w, const QString& item, const QString& path,
                                                      int milliseconds)
    {
        panels.savePath = path;
        answerNextAlert(QStringLiteral("Exporteer toch"));
        if (!chooseExport(w, item)) {
            stopAnswering();
            return ::testing::AssertionFailure() << "no enabled export item " << item.toStdString();
        }
        const bool written = waitUntil([&] { return QFileInfo::exists(path) && !panels.savePath; }, milliseconds);
        stalls.pause();
        w->content()->workflowActions().waitForBackgroundWork();
        stalls.resume();
        stopAnswering();
        if (!written)
            return ::testing::AssertionFailure()
                   << panels.asked.join(", ").toStdString() << " | " << alertsSeen.join(", ").toStdString();
        return ::testing::AssertionSuccess();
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

    // One teacher action (a click, a drag, a key, a file chosen, an alert answered) in the present stage.
    void count(int n = 1)
    {
        actions += n;
        actionsByStage[stage] += n;
    }
    // The stage the next actions, stalls and memory peaks belong to.
    void setStage(const QString& name)
    {
        stage = name;
        stalls.setStage(name);
    }
    // The actions by stage, as "stage n".
    QString actionsLine() const
    {
        QStringList parts;
        for (auto it = actionsByStage.cbegin(); it != actionsByStage.cend(); ++it)
            parts << it.key() + " " + QString::number(it.value());
        return parts.join(", ");
    }

    // The link step's pane as mounted now (the window may mount it again after a change).
    static LinkStepPane* linkPaneOf(ContentView* content)
    {
        QWidget* shown = content->workspace();
        if (!shown)
            return nullptr;
        if (auto* pane = dynamic_cast<LinkStepPane*>(shown))
            return pane;
        return shown->findChild<LinkStepPane*>();
    }

    // The scan canvas of the assign step.
    static ScanScrollView* assignCanvas(ContentView* content)
    {
        QWidget* shown = content->workspace();
        return shown ? dynamic_cast<ScanScrollView*>(shown->findChild<QScrollArea*>(QStringLiteral("assign-scan")))
                     : nullptr;
    }

    // Each set's first page brought to the assign step's scan (looked at, no teacher action):
    // every page of the set shows the header frames the exam paper gives it, all three on each
    // sheet's front. `framed` counts the pages that show frames.
    ::testing::AssertionResult examHeadersShown(ContentView* content, const ProjectDocument& doc,
                                                const QList<QList<PageRef>>& sets, int& framed)
    {
        const QSet<PageRef> fronts = ExamPaperAnnotations::looseSetFronts(doc.project());
        QStringList wrong;
        for (const QList<PageRef>& set : sets) {
            const auto owner = std::find_if(doc.project().students.cbegin(), doc.project().students.cend(),
                                            [&](const Student& s) { return s.pages.contains(set.first()); });
            if (owner == doc.project().students.cend())
                return ::testing::AssertionFailure() << "page " << set.first().pageIndex << " is nobody's";
            content->controller().update([&](WindowState& s) {
                s.assignmentReference.reset();
                s.selectedScanPages = {set.first()};
                s.scanPage = set.first();
                s.scanRangeAnchor = set.first();
                s.visibleScanPage.reset();
                s.scanNavigationID = QUuid::createUuid();
            });
            const QList<PageRef> pages = doc.derived().linking().orderedPages(*owner);
            if (!waitUntil([&] { return assignCanvas(content) && assignCanvas(content)->stack().pages == pages; }, 3000))
                return ::testing::AssertionFailure() << owner->name.toStdString() << ": the scan shows other pages";
            for (const PageRef& page : set) {
                const std::optional<ExamPaperHeader> shown = assignCanvas(content)->examHeader(page);
                if (shown != ExamPaperAnnotations::header(page, doc.project(), fronts) ||
                    (fronts.contains(page) && !(shown && shown->name && shown->total && shown->grade)))
                    wrong << owner->name + QStringLiteral(" page ") + QString::number(page.pageIndex);
                framed += shown.has_value();
            }
        }
        if (!wrong.isEmpty())
            return ::testing::AssertionFailure() << "other header frames than the exam paper's on " << wrong.join(", ").toStdString();
        return ::testing::AssertionSuccess();
    }

    // Links a pupil's question by hand in the link step: its row clicked in the sidebar, then
    // dragged onto the middle of the written answer (two actions).
    ::testing::AssertionResult linkByHand(ContentView* content, ProjectDocument& doc, const QString& name,
                                          const QString& label, const road::WrittenAnswer& a, const QUuid& scanID)
    {
        const Student* pupil = road::named(doc.project(), name);
        if (!pupil)
            return ::testing::AssertionFailure() << "no pupil " << name.toStdString();
        const QUuid id = pupil->id;
        const QSet<PageRef> pupilPages(pupil->pages.cbegin(), pupil->pages.cend());
        const PageRef page{scanID, a.page};
        const int steps = doc.undoStack().index();
        LinkStepPane* link = linkPaneOf(content);
        if (!link)
            return ::testing::AssertionFailure() << "no link pane";
        // The question's row clicked in the sidebar: the scan pane follows with the pupil's pages.
        LinkStepListView* questions = link->questionList();
        const QString key = LinkStepListRows::key(StudentQuestionRow{id, label});
        const QRect rect = questions->revealedRect(key);
        if (rect.isEmpty())
            return ::testing::AssertionFailure() << "no row for " << label.toStdString();
        QTest::mouseClick(questions->viewport(), Qt::LeftButton, {}, rect.center());
        count();
        if (!waitUntil([&] {
                LinkStepPane* l = linkPaneOf(content);
                return l && l->headingTitle() == name &&
                       QSet<PageRef>(l->shownPages().cbegin(), l->shownPages().cend()) == pupilPages &&
                       l->scanView()->paper(page);
            }, 5000))
            return ::testing::AssertionFailure() << "the scan pane did not follow: " << linkPaneOf(content)->headingTitle().toStdString();
        turn(50);
        // The row dragged onto the answer, the page scrolled so that the answer is in sight.
        link = linkPaneOf(content);
        questions = link->questionList();
        const int row = questions->indexOfKey(key);
        const auto item = questions->dragItem(row);
        if (!item)
            return ::testing::AssertionFailure() << "no drag item";
        std::unique_ptr<QMimeData> data(questions->mimeDataFor(*item));
        ScanScrollView* view = link->scanView();
        view->dragSource = [questions](const QDropEvent*) { return questions; };
        const auto pointOnPage = [&] {
            QWidget* paper = view->paper(page);
            const QPointF unit = a.rect.center();
            return paper ? paper->mapTo(view->viewport(), QPoint(int(unit.x() * paper->width()), int(unit.y() * paper->height())))
                         : QPoint(-1, -1);
        };
        // The pane may still lay its pages out after following: scrolled until the answer stays in sight.
        const bool inSight = waitUntil([&] {
            if (view->viewport()->rect().adjusted(20, 20, -20, -20).contains(pointOnPage()))
                return true;
            if (QWidget* paper = view->paper(page)) {
                const QPoint inStack = paper->mapTo(view->widget(), QPoint(int(a.rect.center().x() * paper->width()),
                                                                           int(a.rect.center().y() * paper->height())));
                view->ensureVisible(inStack.x(), inStack.y(), 60, 120);
            }
            return false;
        }, 3000);
        turn(50);
        const QPoint target = pointOnPage();
        if (!inSight || !view->viewport()->rect().contains(target))
            return ::testing::AssertionFailure() << "the answer is out of sight";
        QDragEnterEvent enter(target, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(target, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
        if (!move.isAccepted())
            return ::testing::AssertionFailure() << "the move was refused";
        QDropEvent drop(QPointF(target), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &drop);
        count();
        if (!drop.isAccepted())
            return ::testing::AssertionFailure() << "the drop was refused";
        if (doc.undoStack().index() != steps + 1)
            return ::testing::AssertionFailure() << "the drop wrote " << doc.undoStack().index() - steps << " steps";
        turn(20);
        if (road::named(doc.project(), name)->questionPages.value(label) != page)
            return ::testing::AssertionFailure() << "the question's page is not the answer's";
        if (linkPaneOf(content)->headingTitle() != name)
            return ::testing::AssertionFailure() << "the heading left the pupil";
        return ::testing::AssertionSuccess();
    }

    // Clicks the grading sidebar's row of the pupil's question; true when it is selected.
    bool chooseAnswer(ContentView* content, GradingStepPane* grading, const QUuid& id, const QString& question)
    {
        const int row = grading->sidebarModel().indexOf(id, question);
        if (row < 0)
            return false;
        QListView* rows = grading->sidebar()->list();
        rows->scrollTo(grading->sidebarModel().index(row));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(grading->sidebarModel().index(row)).center());
        count();
        return waitUntil([&] { return content->controller().state().studentID == id && content->controller().state().questionNumber == question; }, 3000);
    }
    // Clicks the scan at a unit point of the page in the grading step (a mark of the current method).
    bool clickOnScan(GradingStepPane* grading, const PageRef& page, QPointF unit)
    {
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
        count();
        turn(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 30);
        return true;
    }

    // The grade step's scan shows what the project gives the selected answer, as the exports
    // print it: the pupil's pages and marks, the totals, grade and footers of each page, and the
    // marks of a pending proposal or second correction; each page drawn with its own.
    ::testing::AssertionResult gradeScanShowsTheProject(ContentView* content, GradingStepPane* grading, const ProjectDocument& doc)
    {
        auto* canvas = grading->findChild<ScanScrollView*>();
        if (!canvas)
            return ::testing::AssertionFailure() << "no scan";
        const WindowState& state = content->controller().state();
        const Project& project = doc.project();
        const Student* pupil = nullptr;
        for (const Student& s : project.students)
            if (state.studentID && s.id == *state.studentID)
                pupil = &s;
        if (!pupil)
            return ::testing::AssertionFailure() << "no pupil selected";
        if (!waitUntil([&] { return canvas->shownCanvas().pages == doc.derived().linking().orderedPages(*pupil); }, 3000))
            return ::testing::AssertionFailure() << pupil->name.toStdString() << ": the scan shows other pages";
        const ScanCanvas& shown = canvas->shownCanvas();
        const QSet<PageRef> pages(shown.pages.cbegin(), shown.pages.cend());
        QList<ExamPaperAnnotation> paper = ExamPaperAnnotations::labels(*pupil, project, pages, true);
        paper.append(ExamPaperAnnotations::footers(project, pages, WindowLookups::projectReferenceName(state)));
        if (shown.marks != pupil->paperMarks())
            return ::testing::AssertionFailure() << pupil->name.toStdString() << ": other marks";
        if (shown.paperAnnotations != paper)
            return ::testing::AssertionFailure() << pupil->name.toStdString() << ": " << shown.paperAnnotations.size()
                                                 << " totals, grades and footers where the export prints " << paper.size();
        if (std::count_if(paper.cbegin(), paper.cend(), [](const ExamPaperAnnotation& a) { return a.kind == ExamPaperAnnotationKind::footer; }) != pages.size())
            return ::testing::AssertionFailure() << pupil->name.toStdString() << ": not one footer per page";
        QList<ErrorMark> pending;
        if (const AutomaticGradingProposal* proposal = GradingStep::activeAutomaticProposal(project, state))
            pending = proposal->previewMarks();
        if (const std::optional<SecondCorrection> review = GradingStep::activeSecondCorrection(project, state))
            pending.append(review->previewMarks());
        if (shown.reviewMarks != pending)
            return ::testing::AssertionFailure() << pupil->name.toStdString() << ": " << shown.reviewMarks.size()
                                                 << " review marks for " << pending.size() << " pending";
        for (auto it = canvas->papers().cbegin(); it != canvas->papers().cend(); ++it) {
            QList<ExamPaperAnnotation> own;
            for (const ExamPaperAnnotation& a : paper)
                if (a.page == it.key())
                    own << a;
            QList<ExamPaperAnnotation> drawn = it.value()->state().paperAnnotations;
            drawn.erase(std::remove_if(drawn.begin(), drawn.end(), [&](const ExamPaperAnnotation& a) { return a.page != it.key(); }), drawn.end());
            if (drawn != own)
                return ::testing::AssertionFailure() << pupil->name.toStdString() << " page " << it.key().pageIndex
                                                     << ": the page draws " << drawn.size() << " of its " << own.size();
        }
        return ::testing::AssertionSuccess();
    }

    // "Splits weergave" in the grade step: the toolbar's layout button pressed until the view is
    // split, then the reference pane beside the scan shows its document, with the selected
    // question's frame where the question has one on it.
    ::testing::AssertionResult splitShowsTheReference(ProjectMainWindow* w, ContentView* content, GradingStepPane* grading,
                                                      const ProjectDocument& doc)
    {
        for (int press = 0; press < 3 && !content->controller().state().markingPDFSplit; ++press) {
            CircularToolbarButton* layout = nullptr;
            for (auto* b : hostOf(w)->findChildren<CircularToolbarButton*>(QStringLiteral("pdf-layout")))
                if (b->isVisible())
                    layout = b;
            if (!layout)
                return ::testing::AssertionFailure() << "no layout button";
            layout->click();
            count();
            turn(50);
        }
        if (!content->controller().state().markingPDFSplit)
            return ::testing::AssertionFailure() << "the view is not split";
        auto* reference = dynamic_cast<LinkStepReferenceView*>(grading->comparison());
        if (!reference || !waitUntil([&] { return reference->isVisible(); }, 3000))
            return ::testing::AssertionFailure() << "no reference pane beside the scan";
        const WindowState& state = content->controller().state();
        const InputKind kind = state.referenceTab == ReferenceTab::exercise ? InputKind::exercise : InputKind::solution;
        LinkStepDocumentPane* pane = reference->pane(kind);
        if (!pane || !waitUntil([&] { return pane->showsDocument() && pane->view()->hasDocument(); }, 5000))
            return ::testing::AssertionFailure() << "the reference pane shows no document";
        const Question* question = nullptr;
        for (const Question& q : doc.project().questions)
            if (state.questionNumber && q.number == *state.questionNumber)
                question = &q;
        const bool framed = question && question->referenceParts(kind) && !question->referenceParts(kind)->isEmpty();
        if (framed && !waitUntil([&] { return !pane->view()->shownGuideParts().isEmpty(); }, 3000))
            return ::testing::AssertionFailure() << "the question's frame is not shown on its document";
        return ::testing::AssertionSuccess();
    }

    // A click on the step's tab in the toolbar; true once the window shows the step.
    bool clickStepTab(ProjectMainWindow* w, ContentView* content, WorkStep step)
    {
        ToolbarModePicker* tabs = nullptr;
        for (auto* t : hostOf(w)->findChildren<ToolbarModePicker*>(QStringLiteral("work-step-tabs")))
            if (t->isVisible())
                tabs = t;
        if (!tabs)
            return false;
        const auto index = std::find(allWorkSteps.cbegin(), allWorkSteps.cend(), step) - allWorkSteps.cbegin();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->buttonRect(int(index)).center().toPoint());
        count();
        return waitUntil([&] { return content->workStep() == step; }, 5000);
    }

    // A comment typed on a mark of the scan and left open, then the step changed by a click on
    // the toolbar's step tabs (the menu's step commands wait while text is typed): the comment is
    // on the mark afterwards.
    ::testing::AssertionResult commentLeftOpenIsKept(ProjectMainWindow* w, ContentView* content, GradingStepPane* grading,
                                                     const ProjectDocument& doc, const PageRef& page, QPointF unit,
                                                     const QString& text, WorkStep next)
    {
        auto* canvas = grading->findChild<ScanScrollView*>();
        // A press on a page whose scan has not arrived yet marks nothing and opens no editor: the
        // scan of another pupil's page comes from its render, which takes its own time.
        if (!canvas || !waitUntil([&] { return canvas->paper(page) && !canvas->paper(page)->image().isNull(); }, 15000))
            return ::testing::AssertionFailure() << "the mark's page is not shown with its scan";
        ScanPaperView* view = canvas->paper(page);
        const QPointF local = view->toWidget(view->state().viewPoint(unit));
        canvas->ensureVisible(qRound(view->x() + local.x()), qRound(view->y() + local.y()), 60, 60);
        turn(30);
        const QPointF at = view->toWidget(view->state().viewPoint(unit));
        const qsizetype marks = doc.project().students.isEmpty() ? 0 : std::accumulate(
            doc.project().students.cbegin(), doc.project().students.cend(), qsizetype(0),
            [](qsizetype n, const Student& s) { return n + s.paperMarks().size(); });
        // The events of a real double click on the mark.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, {});
            QApplication::sendEvent(view, &event);
        }
        count();
        InlineCommentView* editor = view->commentEditor();
        if (!editor)
            return ::testing::AssertionFailure() << "no comment editor opened on the mark";
        typeText(editor, text);
        count();
        if (!clickStepTab(w, content, next))
            return ::testing::AssertionFailure() << "the step did not change";
        turn(50);
        qsizetype after = 0;
        bool kept = false;
        QStringList comments;
        for (const Student& s : doc.project().students)
            for (const ErrorMark& m : s.paperMarks()) {
                ++after;
                kept = kept || m.comment == text;
                if (m.comment)
                    comments << *m.comment;
            }
        if (after != marks)
            return ::testing::AssertionFailure() << "the double click changed the marks: " << marks << " -> " << after;
        if (!kept)
            return ::testing::AssertionFailure() << "the comment left open was lost; the marks' comments: "
                                                 << comments.join(" | ").toStdString();
        return ::testing::AssertionSuccess();
    }

    // A round of the step's keys, pressed where the keyboard delivers them: once a row is
    // selected, Down selects another row of the sidebar and Up that row again (at the last row,
    // the other way round); then Return, C and N where the step uses them (stepKeys).
    ::testing::AssertionResult keyRound(ProjectMainWindow* w, ContentView* content)
    {
        const auto selection = [content] {
            const WindowState& s = content->controller().state();
            const auto id = [](const std::optional<QUuid>& u) { return u ? u->toString() : QString(); };
            const auto page = [](const std::optional<PageRef>& p) {
                return p ? p->scanID.toString() + u':' + QString::number(p->pageIndex) : QString();
            };
            return QStringList{id(s.studentID), s.questionNumber.value_or(QString()), page(s.scanPage),
                               id(s.analysisStudentID), s.analysisQuestionNumber.value_or(QString()), id(s.feedbackStudentID)}
                .join(u'|');
        };
        const auto press = [&](Qt::Key key) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : hostOf(w);
            QTest::keyClick(target, key);
            count();
        };
        // The first press may only select a row where none was (Up cannot go back to none); the
        // last one goes back to the row the road had chosen.
        const QString chosen = selection();
        press(Qt::Key_Down);
        turn(200);
        const QString first = selection();
        for (const auto& [away, back] : {std::pair{Qt::Key_Down, Qt::Key_Up}, std::pair{Qt::Key_Up, Qt::Key_Down}}) {
            press(away);
            if (!waitUntil([&] { return selection() != first; }, 1500))
                continue;
            press(back);
            if (!waitUntil([&] { return selection() == first; }, 1500))
                return ::testing::AssertionFailure() << "the arrows did not come back to the first row";
            if (first != chosen) {
                press(Qt::Key_Up);
                waitUntil([&] { return selection() == chosen; }, 1500);
            }
            return stepKeys(w, content);
        }
        return ::testing::AssertionFailure() << "the arrows moved nothing in " << rawValueString(content->workStep()).toStdString();
    }

    // `key` pressed where the keyboard delivers it writes one undo step, whose project `effect`
    // accepts against the project before.
    ::testing::AssertionResult keyActs(ProjectMainWindow* w, Qt::Key key,
                                       const std::function<bool(const Project& before, const Project& after)>& effect)
    {
        ProjectDocument& doc = w->document();
        const Project before = doc.project();
        const int step = doc.undoStack().index();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : hostOf(w), key);
        count();
        const bool acted = waitUntil([&] { return doc.undoStack().index() == step + 1 && effect(before, doc.project()); }, 2000);
        turn(30);
        const std::string name = QKeySequence(key).toString().toStdString();
        if (doc.undoStack().index() != step + 1)
            return ::testing::AssertionFailure() << name << " wrote " << doc.undoStack().index() - step << " undo steps";
        if (!acted)
            return ::testing::AssertionFailure() << name << " did not do its work on the project "
                                                 << (alerts.presented.isEmpty() ? QString() : alerts.presented.last()).toStdString();
        return ::testing::AssertionSuccess();
    }

    // Return, C and N on the selected row where the step uses them, each one undo step checked
    // by its effect: in the grade step C resets the answer, N marks it not made and Return (with
    // the deductive method) confirms it with full points; in the link step Return takes a
    // proposed region, C removes the question's region or mark and N marks it not made; in the
    // assign step C breaks the sheet's link once the alert is confirmed. Then the edit menu's
    // "Herstel" takes every step back: the project and the selection are as before.
    ::testing::AssertionResult stepKeys(ProjectMainWindow* w, ContentView* content)
    {
        ProjectDocument& doc = w->document();
        const WindowState state = content->controller().state();
        const Project start = doc.project();
        const QString number = state.questionNumber.value_or(QString());
        const auto pupilIn = [&](const Project& p) -> const Student* {
            for (const Student& s : p.students)
                if (state.studentID && s.id == *state.studentID)
                    return &s;
            return nullptr;
        };
        int pressed = 0;
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        const auto act = [&](Qt::Key key, const std::function<bool(const Project&, const Project&)>& effect) {
            if (!result)
                return;
            result = keyActs(w, key, effect);
            pressed += bool(result);
        };
        switch (state.workStep) {
        case WorkStep::assignment: {
            const std::optional<PageRef> page = state.scanPage;
            const auto holds = [&](const Project& p) {
                return page && std::any_of(p.students.cbegin(), p.students.cend(), [&](const Student& s) { return s.pages.contains(*page); });
            };
            if (!holds(start))
                return ::testing::AssertionFailure() << "no pupil holds the page in view: C has nothing to break";
            const qsizetype asked = alerts.asked.size();
            act(Qt::Key_C, [&](const Project&, const Project& after) {
                return alerts.asked.size() == asked + 1 && alerts.asked.last().startsWith(QStringLiteral("Koppelingen verbreken?")) &&
                       !holds(after);
            });
            break;
        }
        case WorkStep::linking: {
            if (!pupilIn(start) || number.isEmpty())
                return ::testing::AssertionFailure() << "no question selected";
            const auto status = [&](const Project& p) { return QuestionLinkEditing::currentStatus(p, state); };
            if (status(start) == LinkStatus::proposed)
                act(Qt::Key_Return, [&](const Project&, const Project& after) { return status(after) == LinkStatus::linked; });
            if (status(doc.project()))
                act(Qt::Key_C, [&](const Project&, const Project& after) { return !status(after); });
            act(Qt::Key_N, [&](const Project&, const Project& after) { return pupilIn(after)->isMissingWork(number); });
            break;
        }
        case WorkStep::marking: {
            const Student* pupil = pupilIn(start);
            const Question* question = WindowLookups::question(start, state);
            if (!pupil || !question)
                return ::testing::AssertionFailure() << "no answer selected";
            const qint64 maximum = question->maxPoints;
            const auto marked = [&](const Student& s) {
                return std::any_of(s.marks.cbegin(), s.marks.cend(), [&](const ErrorMark& m) { return m.questionID == number; });
            };
            if (pupil->scores.contains(number) || marked(*pupil))
                act(Qt::Key_C, [&](const Project&, const Project& after) {
                    return !pupilIn(after)->scores.contains(number) && !marked(*pupilIn(after));
                });
            act(Qt::Key_N, [&](const Project&, const Project& after) { return pupilIn(after)->isNotAttempted(number); });
            if (result && WindowLookups::activeGradingMethod(doc.project(), state) == GradingMethod::deductive)
                act(Qt::Key_Return, [&](const Project&, const Project& after) {
                    return pupilIn(after)->scores.value(number, -1) == maximum && !pupilIn(after)->isNotAttempted(number);
                });
            break;
        }
        default: return ::testing::AssertionSuccess();
        }
        for (int k = 0; k < pressed; ++k)
            if (!trigger(w, QStringLiteral("undo")))
                return ::testing::AssertionFailure() << "no undo for step " << k + 1 << " of " << pressed;
        settle();
        if (!ProjectChange::between(start, doc.project()).isEmpty())
            return ::testing::AssertionFailure() << "the undo steps did not give the project back";
        const WindowState& now = content->controller().state();
        if (now.studentID != state.studentID || now.questionNumber != state.questionNumber || now.scanPage != state.scanPage)
            return ::testing::AssertionFailure() << "the keys or their undo moved the selection";
        if (!result)
            return ::testing::AssertionFailure() << rawValueString(state.workStep).toStdString() << ": " << result.message();
        return ::testing::AssertionSuccess();
    }

    int actions = 0;
    QMap<QString, int> actionsByStage;
    QString stage;
    road::RoadPanels panels;
    road::StallWatch stalls;
    QString folder;
    QStringList alertsSeen;
    std::unique_ptr<QTimer> alertPoll;
    int shots = 0;
    // The screenshots' file names begin with it.
    QString shotPrefix = QStringLiteral("TeachersRoad");
};

} // namespace zv::test
