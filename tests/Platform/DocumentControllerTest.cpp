#include "Platform/Document/DocumentController.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace {

class ProjectDocuments : public ::testing::Test {
protected:
    ProjectDocuments()
    {
        docs.controller.setType(ProjectDocument::documentType());
        docs.controller.setScheduler(&clock);
    }
    QString projectFile(const QString& name, const Project& p = classProject())
    {
        return writeProjectFile(dir.filePath(name), p);
    }
    ProjectDocument* open(const QString& path)
    {
        ProjectDocument* out = nullptr;
        docs.controller.openDocument(path, true, [&](const DocumentController::OpenResult& r) {
            out = qobject_cast<ProjectDocument*>(r.document);
        });
        return out;
    }
    static QStringList names(const Project& p)
    {
        QStringList out;
        for (const auto& s : p.students)
            out << s.name;
        return out;
    }
    static void touch(Document* d)
    {
        auto* p = qobject_cast<ProjectDocument*>(d);
        MarkingDocument changed = p->value();
        changed.project.className = QStringLiteral("4b");
        p->write(changed);
    }
    static void rename(ProjectDocument& d, int index, const QString& name)
    {
        MarkingDocument changed = d.value();
        changed.project.students[index].name = name;
        d.write(changed, QStringLiteral("Naam wijzigen"));
    }

    ScopedPreferences prefs;
    QTemporaryDir dir;
    DocumentsFixture docs;
    ManualScheduler clock;
};

} // namespace

TEST_F(ProjectDocuments, OpeningTwiceGivesTheSameDocument)
{
    const QString path = projectFile("klas.zervik");
    ProjectDocument* d = open(path);
    ASSERT_TRUE(d);
    EXPECT_EQ(names(d->project()), (QStringList{"Anouk de Vries", "Bram Jansen"}));
    EXPECT_EQ(open(dir.filePath("./klas.zervik")), d);
    EXPECT_EQ(docs.controller.documents().size(), 1);
    EXPECT_EQ(d->displayName(), "klas");
    EXPECT_FALSE(d->isEdited());
}

TEST_F(ProjectDocuments, AFileThatFailsToReadMakesNoDocumentAndStaysUntouched)
{
    const QString path = dir.filePath("kapot.zervik");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(R"({"version":2,"students":[{"name":3}]})");
    }
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    std::optional<DocumentError> error;
    docs.controller.openDocument(path, true, [&](const DocumentController::OpenResult& r) { error = r.error; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Het projectbestand is beschadigd of onvolledig en kan niet worden geopend.");
    EXPECT_FALSE(docs.controller.hasDocuments());
    EXPECT_EQ(docs.windowing.shows, 0);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(ProjectDocuments, EachWriteIsOneUndoStep)
{
    ProjectDocument* d = open(projectFile("klas.zervik"));
    rename(*d, 0, "Anouk");
    rename(*d, 1, "Bram");
    EXPECT_TRUE(d->isEdited());
    EXPECT_EQ(d->undoStack().count(), 2);
    EXPECT_EQ(d->undoStack().undoText(), "Naam wijzigen");
    d->undoStack().undo();
    EXPECT_EQ(names(d->project()), (QStringList{"Anouk", "Bram Jansen"}));
    d->undoStack().undo();
    EXPECT_FALSE(d->isEdited());
    EXPECT_EQ(names(d->project()), (QStringList{"Anouk de Vries", "Bram Jansen"}));
}

TEST_F(ProjectDocuments, SaveWritesTheFileAndMarksItSaved)
{
    const QString path = projectFile("klas.zervik");
    ProjectDocument* d = open(path);
    rename(*d, 0, "Anouk");
    d->value().windowPlacement()->setFrame(QRectF(10, 20, 1000, 700));
    ASSERT_TRUE(docs.controller.saveDocument(*d));
    EXPECT_FALSE(d->isEdited());
    const MarkingDocument reread = MarkingDocument::fromFile(path);
    EXPECT_EQ(names(reread.project), (QStringList{"Anouk", "Bram Jansen"}));
    EXPECT_EQ(reread.project.windowFrame, QRectF(10, 20, 1000, 700));
    // No temporary sibling is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"klas.zervik"});
}

TEST_F(ProjectDocuments, SavingIntoAMissingFolderReportsAndStaysEdited)
{
    Document* d = docs.controller.openUntitledDocument(true);
    touch(d);
    docs.presenter.savePath = dir.filePath("weg/nieuw");
    EXPECT_FALSE(docs.controller.saveDocument(*d));
    EXPECT_EQ(docs.presenter.saveErrors.size(), 1);
    EXPECT_TRUE(d->isEdited());
    EXPECT_FALSE(d->filePath());
}

TEST_F(ProjectDocuments, ClosingSavesTitledAndAsksAboutNewDocuments)
{
    const QString path = projectFile("klas.zervik");
    ProjectDocument* titled = open(path);
    rename(*titled, 0, "Anouk");
    EXPECT_TRUE(docs.controller.closeDocument(*titled));
    EXPECT_EQ(docs.presenter.keepQuestions, 0);
    EXPECT_EQ(names(MarkingDocument::fromFile(path).project)[0], "Anouk");

    Document* fresh = docs.controller.openUntitledDocument(true);
    EXPECT_TRUE(docs.controller.closeDocument(*fresh)); // no changes: no question
    EXPECT_EQ(docs.presenter.keepQuestions, 0);

    fresh = docs.controller.openUntitledDocument(true);
    MarkingDocument changed = qobject_cast<ProjectDocument*>(fresh)->value();
    changed.project.className = QString("4b");
    qobject_cast<ProjectDocument*>(fresh)->write(changed);
    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::cancel;
    EXPECT_FALSE(docs.controller.closeDocument(*fresh));
    EXPECT_EQ(docs.controller.documents().size(), 1);
    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::save;
    docs.presenter.savePath = dir.filePath("nieuw");
    EXPECT_TRUE(docs.controller.closeDocument(*fresh));
    EXPECT_EQ(MarkingDocument::fromFile(dir.filePath("nieuw.zervik")).project.className, QString("4b"));
    EXPECT_FALSE(docs.controller.hasDocuments());
}

TEST_F(ProjectDocuments, TheQuitReviewStopsAtCancel)
{
    const QString path = projectFile("klas.zervik");
    ProjectDocument* titled = open(path);
    rename(*titled, 1, "Bram");
    Document* fresh = docs.controller.openUntitledDocument(true);
    touch(fresh);
    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::cancel;
    EXPECT_FALSE(docs.controller.reviewUnsavedDocuments());
    EXPECT_EQ(docs.controller.documents().size(), 2);
    EXPECT_FALSE(titled->isEdited()); // saved in place before the question
    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    EXPECT_TRUE(docs.controller.reviewUnsavedDocuments());
    EXPECT_EQ(docs.controller.documents().size(), 1);
}

TEST_F(ProjectDocuments, AutosaveWritesInTheBackgroundAfterAQuietPeriod)
{
    docs.controller.setAutosaveDelay(10s);
    const QString path = projectFile("klas.zervik");
    ProjectDocument* d = open(path);
    rename(*d, 0, "Anouk");
    clock.advance(5s);
    rename(*d, 1, "Bram");
    clock.advance(9s);
    EXPECT_EQ(names(MarkingDocument::fromFile(path).project)[1], "Bram Jansen");
    clock.advance(1s);
    docs.controller.waitForBackgroundSave(*d);
    EXPECT_EQ(names(MarkingDocument::fromFile(path).project), (QStringList{"Anouk", "Bram"}));
    for (int i = 0; i < 50 && d->isEdited(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_FALSE(d->isEdited());
}

TEST_F(ProjectDocuments, AnUntitledDocumentIsNeverAutosaved)
{
    docs.controller.setAutosaveDelay(10s);
    Document* d = docs.controller.openUntitledDocument(true);
    touch(d);
    clock.advance(20s);
    EXPECT_TRUE(d->isEdited());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ProjectDocuments, TheOpenPanelOpensEveryChosenFileAndReportsFailures)
{
    const QString a = projectFile("a.zervik");
    docs.presenter.openChoice.paths = {a, dir.filePath("ontbreekt.zervik")};
    docs.controller.openDocumentWithPanel();
    EXPECT_EQ(docs.controller.documents().size(), 1);
    ASSERT_EQ(docs.presenter.openErrors.size(), 1);
    EXPECT_TRUE(docs.presenter.openErrors[0].contains("ontbreekt.zervik"));
    docs.presenter.openChoice = {{}, true};
    docs.controller.openDocumentWithPanel();
    EXPECT_EQ(docs.controller.documents().size(), 2);
    EXPECT_FALSE(docs.controller.documents()[1]->filePath());
}

TEST_F(ProjectDocuments, ReadsInTheBackground)
{
    docs.controller.setReadsInBackground(true);
    const QString path = projectFile("klas.zervik");
    Document* opened = nullptr;
    docs.controller.openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    EXPECT_TRUE(docs.controller.hasPendingOpens());
    for (int i = 0; i < 400 && !opened; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_TRUE(opened);
    EXPECT_FALSE(docs.controller.hasPendingOpens());
    EXPECT_EQ(docs.windowing.shows, 1);
}
