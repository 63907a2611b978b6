// Screenshots of the entry sheet (a class being typed and pasted, a question list with a marked
// row) and of the saved-list library, light and dark. Runs only on the xcb platform.
#include "Zervikon/Lists/AssessmentListLibraryView.h"
#include "Zervikon/Lists/ListAlerts.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Lists/ManualEntryRowList.h"
#include "tests/support/Appearance.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ListsScreenshotTest {

QStringList klas4b()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/leerlingen.csv");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    bool inNames = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString first = QString::fromLatin1(line).section(';', 0, 0).trimmed();
        if (first == "Naam")
            inNames = true;
        else if (inNames && first.isEmpty())
            break;
        else if (inNames)
            names << first;
    }
    return names;
}

void save(QWidget& widget, const QString& name)
{
    widget.show();
    QTest::qWait(250);
    EXPECT_TRUE(widget.grab().toImage().save(screenshotFolder() + "/" + name + ".png")) << name.toStdString();
}

void shoot(bool dark)
{
    const QString suffix = dark ? "dark" : "light";
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    QTemporaryDir folder;
    const LocalAssessmentLists store(folder.path());
    ManualAssessmentEntrySheet::Options options{WorkStep::marking, store, nullptr, 900};

    {
        ManualAssessmentEntrySheet sheet(ManualAssessmentEntryKind::students, {}, {}, {}, {}, {}, options, nullptr);
        sheet.setWindowModality(Qt::NonModal);
        for (const QString& name : {QString("Mila Jansen"), QString("Tim de Wit"), QString("Yara Bos")}) {
            const QUuid id = sheet.model().addRow();
            sheet.model().setRowValue(id, name);
        }
        sheet.pasteEditor()->setPlainText(klas4b().join('\n'));
        sheet.putPastedRows();
        sheet.pasteEditor()->setPlainText("Sem Bakker\nNoor el ");
        QTest::keyClicks(sheet.designationField(), "4B");
        save(sheet, "lists-entry-students-" + suffix);
    }
    {
        const QList<ManualAssessmentDraftRow> rows{{QUuid::createUuid(), "1", "3", "R"},
                                                   {QUuid::createUuid(), "2a", "3", "T1"},
                                                   {QUuid::createUuid(), "2b", "2", "T1"},
                                                   {QUuid::createUuid(), "3", "4", "T2"}};
        ManualAssessmentEntrySheet sheet(ManualAssessmentEntryKind::questions, "Toets hoofdstuk 5", rows, {}, {}, {},
                                         options, nullptr);
        sheet.setWindowModality(Qt::NonModal);
        const QUuid added = sheet.model().addRow();
        sheet.model().setRowValue(added, "2a");
        sheet.model().setRowMaximum(added, "drie");
        save(sheet, "lists-entry-questions-" + suffix);
    }
    {
        store.store({QUuid::createUuid(), ManualAssessmentEntryKind::students, "Klas 4B wiskunde", "4B",
                     {{"Sem Bakker", {}, {}}, {"Zoë van den Berg", {}, {}}, {"Daan Bos", {}, {}}}});
        store.store({QUuid::createUuid(), ManualAssessmentEntryKind::students, "Klas 4A", "4A", {{"Eva Öztürk", {}, {}}}});
        store.store({QUuid::createUuid(), ManualAssessmentEntryKind::students, "Mentorgroep", "", {{"Lotte Peters", {}, {}}, {"Jesse Postma", {}, {}}}});
        AssessmentListLibraryView view(ManualAssessmentEntryKind::students, nullptr, [] {},
                                       AssessmentListLibraryView::Services{store, nullptr});
        save(view, "lists-library-" + suffix);
        AssessmentListLibraryView empty(ManualAssessmentEntryKind::questions, [](const SavedAssessmentList&) { return false; },
                                        [] {}, AssessmentListLibraryView::Services{store, nullptr});
        save(empty, "lists-library-empty-" + suffix);
    }
    QApplication::setPalette(previous);
}

} // namespace ListsScreenshotTest

TEST(XvfbScreenshot, ListsEntrySheetAndLibrary)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ListsScreenshotTest::shoot(false);
    ListsScreenshotTest::shoot(true);
}
