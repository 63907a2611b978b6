// The teacher's road through the app on the shared class 4B, driven with the window's own widgets:
// a new project, the class and questions, the scans and the reference documents, every set
// assigned, questions linked and graded for two pupils, the results, the corrected A4 export and
// the export into the workbook; then the saved project reopened from disk.
#include "tests/ui/RoadFixture.h"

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
#include "Zervikon/Lists/AssessmentListLibraryView.h"
#include "Zervikon/Lists/AssessmentRowDrag.h"
#include "Zervikon/Lists/LocalAssessmentLists.h"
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
#include "tests/support/GradingStepFixtures.h"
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

using namespace zv::test::road;

class TeachersRoad : public RoadFixture {};

TEST_F(TeachersRoad, AWholeTestOfTheClassFromANewProjectToTheWorkbook)
{
    const QJsonObject t = truth();
    ASSERT_FALSE(t.isEmpty());
    const qint64 residentAtStart = residentBytes();
    stalls.start();

    // ---- A new project from the open panel.
    setStage("nieuw project");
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
    setStage("klas en opgaven");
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
    for (const auto& import : imports) {
        const QString& item = import.first;
        const QString& file = import.second;
        setStage("import " + file);
        panels.importPaths = {classFolder + "/" + file};
        bool chosen = false;
        ASSERT_TRUE(waitUntil([&] { return chosen || (chosen = chooseImport(w, item)); }, 5000)) << item.toStdString();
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
    setStage("toewijzen");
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
        count();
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
    // Every page shows on the scan the header frames the exam paper gives it.
    int framed = 0;
    EXPECT_TRUE(examHeadersShown(content, doc, setsOfPupils, framed));
    std::printf("[road] header frames on the scan: %d of %lld pages\n", framed, qlonglong(doc.project().allPages().size()));
    EXPECT_TRUE(keyRound(w, content));
    shotInBoth(w, "toewijzen-klaar");

    // ---- Questions 1 to 3 linked for two pupils: each dropped where the pupil wrote its answer.
    setStage("koppelen");
    ASSERT_TRUE(trigger(w, "step.linking")) << "step.linking";
    const auto linkPane = [&] { return linkPaneOf(content); };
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
        const QMap<QString, WrittenAnswer> answers = answersOf(t, name);
        for (const QString& label : linked) {
            ASSERT_TRUE(answers.contains(label)) << name.toStdString() << " " << label.toStdString();
            EXPECT_TRUE(linkByHand(content, doc, name, label, answers[label], scan.id)) << name.toStdString() << " " << label.toStdString();
        }
        if (name == twoPupils.first())
            shotInBoth(w, "koppelen-1");
        else
            shot(w, "koppelen-2");
    }
    EXPECT_TRUE(keyRound(w, content));

    // ---- The linked answers graded with clicks on the scan: question 1 deductively (one cross),
    // question 2a additively (two ticks).
    setStage("nakijken");
    ASSERT_TRUE(trigger(w, "step.marking")) << "step.marking";
    ASSERT_TRUE(waitUntil([&] { return content->workStep() == WorkStep::marking && dynamic_cast<GradingStepPane*>(content->workspace()); }));
    auto* grading = dynamic_cast<GradingStepPane*>(content->workspace());
    ASSERT_TRUE(grading);
    // The workbook brought the teacher's earlier points along: grading on the scans starts over
    // with "Zervikon resetten…" of the edit menu, confirmed.
    ASSERT_TRUE(trigger(w, "reset"));
    count(); // the confirmation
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
    const auto clickOn = [&](const PageRef& page, QPointF unit) { return clickOnScan(grading, page, unit); };
    const auto choose = [&](const QUuid& id, const QString& question) { return chooseAnswer(content, grading, id, question); };
    for (const QString& name : twoPupils) {
        const QUuid id = named(doc.project(), name)->id;
        // Deductive: one cross in the question's frame takes a point off the maximum. The marks go
        // into the frame the scan shows, away from its label and grips, which take a press for an
        // edit of the frame.
        ASSERT_TRUE(choose(id, "1")) << name.toStdString();
        EXPECT_TRUE(gradeScanShowsTheProject(content, grading, doc)) << name.toStdString();
        trigger(w, "deductive"); // the default method, named for clarity
        const auto frame = [&] { return grading->findChild<ScanScrollView*>()->shownCanvas().questionRange; };
        ASSERT_TRUE(frame()) << name.toStdString();
        const ScanFragment one = frame()->parts.first();
        ASSERT_TRUE(clickOn(one.page, one.bounds.center()));
        placed << Placed{name, "1", one.page, one.bounds.center()};
        // Additive: two ticks give two points.
        ASSERT_TRUE(choose(id, "2a")) << name.toStdString();
        ASSERT_TRUE(trigger(w, "additive"));
        ASSERT_TRUE(frame()) << name.toStdString();
        const ScanFragment two = frame()->parts.first();
        for (const double dx : {-0.2, 0.2}) {
            const QPointF at(two.bounds.center().x() + dx * two.bounds.width(), two.bounds.center().y());
            ASSERT_TRUE(clickOn(two.page, at));
            placed << Placed{name, "2a", two.page, at};
        }
        const Student* graded = named(doc.project(), name);
        EXPECT_EQ(graded->scores.value("1"), 2) << name.toStdString(); // 3 points, one cross
        EXPECT_EQ(graded->scores.value("2a"), 2) << name.toStdString();
        // The marks' new totals and grade on the scan, and the worked solutions beside it.
        EXPECT_TRUE(gradeScanShowsTheProject(content, grading, doc)) << name.toStdString();
        EXPECT_TRUE(splitShowsTheReference(w, content, grading, doc)) << name.toStdString();
        if (name == twoPupils.first())
            shotInBoth(w, "nakijken-1");
        else
            shot(w, "nakijken-2");
    }
    // The keys on question 1 of the second pupil, graded deductively.
    ASSERT_TRUE(choose(named(doc.project(), twoPupils.last())->id, "1"));
    EXPECT_TRUE(keyRound(w, content));

    // The machine's results for the first pupil arrive as a cloud run leaves them: a proposal of
    // one point off 2b with its cross, and a second correction of 1 that finds it not made. The
    // scan shows their marks; Return takes the proposal, C rejects the second correction.
    {
        const QString name = twoPupils.first();
        const QUuid id = named(doc.project(), name)->id;
        const qsizetype index = named(doc.project(), name) - doc.project().students.constData();
        const WrittenAnswer b = answersOf(t, name)["2b"];
        const PageRef page{scan.id, b.page};
        const auto maximum = std::find_if(doc.project().questions.cbegin(), doc.project().questions.cend(),
                                          [](const Question& q) { return q.number == "2b"; })->maxPoints;
        MarkingDocument value = doc.value();
        proposeScore(value.project, index, "2b", maximum - 1, {ErrorMark::create("2b", page, b.rect.center().x(), b.rect.center().y())});
        reviewAsNotAttempted(value.project, index, "1");
        doc.write(value, QStringLiteral("Zervikvoorstellen"));
        const auto pending = [&] { return grading->findChild<ScanScrollView*>()->shownCanvas().reviewMarks.size(); };
        ASSERT_TRUE(choose(id, "2b"));
        EXPECT_TRUE(gradeScanShowsTheProject(content, grading, doc));
        EXPECT_EQ(pending(), 1);
        shotInBoth(w, "nakijken-voorstel");
        EXPECT_TRUE(keyActs(w, Qt::Key_Return, [&](const Project&, const Project& after) {
            const Student* s = named(after, name);
            return s->scores.value("2b", -1) == maximum - 1 && !(s->automaticGradingProposals && s->automaticGradingProposals->contains("2b"));
        }));
        EXPECT_TRUE(gradeScanShowsTheProject(content, grading, doc));
        placed << Placed{name, "2b", page, b.rect.center()};
        ASSERT_TRUE(choose(id, "1"));
        EXPECT_TRUE(gradeScanShowsTheProject(content, grading, doc));
        EXPECT_EQ(pending(), 1);
        EXPECT_TRUE(keyActs(w, Qt::Key_C, [&](const Project&, const Project& after) {
            const Student* s = named(after, name);
            return !s->secondCorrection("1") && s->scores.value("1") == 2;
        }));
        EXPECT_TRUE(gradeScanShowsTheProject(content, grading, doc));
        EXPECT_EQ(pending(), 0);
    }

    // ---- The results. Before each change of step a comment typed on a mark is left open: it
    // is kept whichever step the tab leads to; from the other steps the tab leads back. Each on
    // a mark of its own, away from the labels of the others' comments.
    setStage("resultaten");
    ASSERT_GE(placed.size(), 6);
    const std::tuple<qsizetype, WorkStep, QString> away[] = {{0, WorkStep::assignment, "Rekenfout"},
                                                             {1, WorkStep::linking, "Haakjes vergeten"},
                                                             {3, WorkStep::discussion, "Let op de tekens"},
                                                             {5, WorkStep::analysis, "Eenheid vergeten"}};
    for (const auto& [k, step, text] : away) {
        const Placed& mark = placed[k];
        ASSERT_TRUE(choose(named(doc.project(), mark.pupil)->id, mark.question));
        EXPECT_TRUE(commentLeftOpenIsKept(w, content, grading, doc, mark.page, mark.at, text, step))
            << rawValueString(step).toStdString();
        if (step == WorkStep::analysis)
            break;
        ASSERT_TRUE(clickStepTab(w, content, WorkStep::marking));
        ASSERT_TRUE(waitUntil([&] { return (grading = dynamic_cast<GradingStepPane*>(content->workspace())); }));
    }
    ASSERT_TRUE(waitUntil([&] { return content->workStep() == WorkStep::analysis; }));
    for (auto* picker : content->workspaceToolbar()->findChildren<ToolbarModePicker*>(QStringLiteral("analysis-mode")))
        if (picker->isVisible()) {
            const QPoint at = picker->buttonRect(int(AnalysisWorkspaceMode::statistics)).center().toPoint();
            QTest::mouseClick(picker, Qt::LeftButton, {}, at);
            count();
        }
    EXPECT_TRUE(waitUntil([&] {
        QWidget* statistics = content->workspace()->findChild<QWidget*>(QStringLiteral("analysis-statistics"));
        return statistics && statistics->isVisible();
    }, 5000));
    shotInBoth(w, "resultaten");
    EXPECT_TRUE(keyRound(w, content));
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
    setStage("pdf-export");
    const QString pdfPath = dir.filePath("Nagekeken leerlingwerk.pdf");
    ASSERT_TRUE(exportThroughSavePanel(w, QStringLiteral("Leerlingwerk als A4-pdf exporteren…"), pdfPath, 60000));
    shot(w, "pdf-export");

    // ---- The grades into the teacher's workbook.
    setStage("excel-export");
    const QString xlsxPath = dir.filePath("Toetspunten.xlsx");
    ASSERT_TRUE(exportThroughSavePanel(w, QStringLiteral("Excel exporteren…"), xlsxPath, 60000));
    shot(w, "excel-export");

    // ---- The discussion step, the last of the window's steps.
    setStage("bespreken");
    ASSERT_TRUE(clickStepTab(w, content, WorkStep::discussion));
    shotInBoth(w, "bespreken");
    // Copies beside the screenshots, to look at: the test's own work.
    stalls.pause();
    QFile::remove(folder + "/TeachersRoad-export.pdf");
    QFile::remove(folder + "/TeachersRoad-export.xlsx");
    QFile::copy(pdfPath, folder + "/TeachersRoad-export.pdf");
    QFile::copy(xlsxPath, folder + "/TeachersRoad-export.xlsx");
    stalls.resume();

    // ---- Saved through the save panel of the document layer.
    setStage("bewaren");
    const QString projectPath = dir.filePath("Wiskunde 4B.zervik");
    presenter.savePath = projectPath;
    ASSERT_TRUE(trigger(w, "save")) << "save";
    count(); // the file in the save panel
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(projectPath) && !doc.isEdited(); }, 60000)) << presenter.saveErrors.join(", ").toStdString();
    const Project worked = doc.project();
    stalls.pause();

    const qint64 projectBytes = QFileInfo(projectPath).size();
    // And the app opens it again in a window of its own.
    setStage("heropenen");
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
        EXPECT_EQ(s->paperMarks().size(), std::count_if(placed.cbegin(), placed.cend(), [&](const Placed& p) { return p.pupil == name; }))
            << name.toStdString();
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
    // Both through Poppler: the scans' own pages are drawn from their images, the exported ones
    // (the scan under its overlay) by Poppler, and the two differ by their resampling alone.
    const auto drawn = [](const pdf::Document& document, qint64 index) {
        const QSize pixels(595, 842);
        return document.page(int(index))->renderedByPoppler(pixels, QRect(QPoint(0, 0), pixels));
    };
    for (const Placed& p : placed) {
        const QImage after = drawn(exported, p.page.pageIndex);
        const QImage before = drawn(original, p.page.pageIndex);
        const QRectF around(p.at.x() - 0.02, p.at.y() - 0.015, 0.04, 0.03);
        EXPECT_GT(changedPixels(before, after, around), 15) << p.pupil.toStdString() << " " << p.question.toStdString();
    }
    // A page nobody marked shows the scan unchanged apart from the footer.
    {
        const qint64 untouched = setsOfPupils[10].first().pageIndex;
        const QImage after = drawn(exported, untouched);
        const QImage before = drawn(original, untouched);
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
    // The teacher's actions: clicks, drags, files chosen and alerts answered. The road with the
    // machine's help reads the count from the test output.
    std::printf("[road] teacher actions: %d (%s)\n", actions, qPrintable(actionsLine()));
    {
        QFile out(folder + "/TeachersRoad-actions.txt");
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(QByteArray::number(actions) + ' ' + actionsLine().toUtf8() + '\n');
    }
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

    // The sheet's own history, with the keys in one of its fields: Ctrl+Z takes the pasted rows
    // back out and brings their text back, Ctrl+Shift+Z puts them in again; the project's history
    // is left alone.
    const int projectSteps = doc.undoStack().count();
    QLineEdit* designation = sheet->designationField();
    ASSERT_TRUE(designation && designation->isVisible());
    QTest::mouseClick(designation, Qt::LeftButton);
    QTest::keyClick(designation, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(sheet->model().draft().rows.size(), 3);
    EXPECT_EQ(sheet->pasteEditor()->toPlainText(), names.mid(3).join('\n'));
    QTest::keyClick(designation, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(sheet->model().draft().rows.size(), 24);
    EXPECT_EQ(doc.undoStack().count(), projectSteps);

    // The third pupil dragged by the grip of the row onto the upper half of the first: the sheet's
    // drag source and the first row's drop place (the platform's drag loop itself is not run).
    const QList<ManualAssessmentDraftRow> typedRows = sheet->model().draft().rows;
    AssessmentRowDrag* rowDrag = sheet->findChild<AssessmentRowDrag*>();
    ASSERT_TRUE(rowDrag && sheet->rowList()->rowWidget(typedRows[2].id)->grip()->canDrag());
    {
        std::unique_ptr<QMimeData> dragged(rowDrag->begin(typedRows[2].id, [] {}));
        ASSERT_TRUE(dragged);
        QWidget* first = sheet->rowList()->rowWidget(typedRows[0].id);
        const QPoint upper(first->width() / 2, 2);
        QDragEnterEvent enter(upper, Qt::MoveAction, dragged.get(), Qt::LeftButton, {});
        QApplication::sendEvent(first, &enter);
        QDragMoveEvent move(upper, Qt::MoveAction, dragged.get(), Qt::LeftButton, {});
        QApplication::sendEvent(first, &move);
        QDropEvent drop(QPointF(upper), Qt::MoveAction, dragged.get(), Qt::LeftButton, {});
        QApplication::sendEvent(first, &drop);
        EXPECT_TRUE(drop.isAccepted());
        rowDrag->end(Qt::MoveAction);
        turn(20);
    }
    QStringList order = names;
    order.move(2, 0);
    QStringList drafted;
    for (const ManualAssessmentDraftRow& r : sheet->model().draft().rows)
        drafted << r.value;
    EXPECT_EQ(drafted, order);

    // "Lijst bewaren": the list named in a second sheet is kept for other projects.
    ASSERT_TRUE(sheet->keepButton()->isEnabled());
    QTest::mouseClick(sheet->keepButton(), Qt::LeftButton);
    ManualAssessmentEntrySheet* naming = sheet->savedListSheet();
    ASSERT_TRUE(naming && naming->isVisible());
    QTest::mouseClick(naming->listNameField(), Qt::LeftButton);
    typeText(naming->listNameField(), "Klas 4B");
    QTest::mouseClick(naming->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet->savedListSheet(); }, 3000));
    const QList<SavedAssessmentList> kept = LocalAssessmentLists().load(ManualAssessmentEntryKind::students);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].name, "Klas 4B");
    ASSERT_EQ(kept[0].entries.size(), 24);
    EXPECT_EQ(kept[0].entries[0].value, order[0]);

    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return doc.project().students.size() == 24; }, 5000));
    QStringList stored;
    for (const Student& s : doc.project().students)
        stored << s.name;
    EXPECT_EQ(stored, order);
    EXPECT_EQ(doc.undoStack().count(), projectSteps + 1);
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

    // A second new project takes the kept list through "Bewaarde lijsten…" of its entry sheet.
    ASSERT_TRUE(trigger(w, "new"));
    settle();
    ProjectMainWindow* next = nullptr;
    for (Document* d : DocumentController::shared().documents())
        if (d != &doc && !d->windows().isEmpty())
            next = qobject_cast<ProjectMainWindow*>(d->windows().first());
    ASSERT_TRUE(next);
    hostOf(next)->activateWindow();
    ASSERT_TRUE(chooseImport(next, "Leerlingen handmatig toevoegen"));
    ManualAssessmentEntrySheet* second = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        second = shownEntrySheet();
        return second && second->parentWidget() && second->parentWidget()->window() == hostOf(next);
    }, 3000));
    QTest::mouseClick(second->libraryButton(), Qt::LeftButton);
    AssessmentListLibraryView* library = second->library();
    ASSERT_TRUE(library && library->isVisible());
    EXPECT_EQ(library->selectedID(), std::optional<QUuid>(kept[0].id));
    shotOf(library->window(), "bewaarde-lijsten");
    QTest::mouseClick(library->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !second->library(); }, 3000));
    ASSERT_EQ(second->model().draft().rows.size(), 24);
    EXPECT_EQ(second->model().draft().rows[0].value, order[0]);
    QTest::mouseClick(second->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return next->document().project().students.size() == 24; }, 5000));
}
