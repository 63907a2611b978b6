// The options sheet's fields and buttons, and drops onto a PDF drop target.
#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Workflow/OverprintOptionsSheet.h"
#include "Zervikon/Workflow/PDFDropTarget.h"
#include "tests/support/DefaultLocale.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zv;

// The sheet works on the caller's `calibration` itself, so what is typed is checked in that local
// variable. Index 2 of `offsetField` writes `backX`.
TEST(OverprintOptionsSheet, FieldsWriteTheCalibrationAndGuardTheExports)
{
    OverprintCalibration calibration{1.5, 0, 0, 0};
    std::optional<OverprintScope> chosen;
    int cancelled = 0;
    // The offsets read and show with a decimal comma, also on a system in English.
    const test::DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    OverprintOptionsSheet sheet(calibration, {}, [&] { ++cancelled; }, [&](OverprintScope s) { chosen = s; });
    EXPECT_EQ(sheet.offsetField(0)->text(), "1,5");
    EXPECT_EQ(OverprintOptionsSheet::formatted(1.5, QLocale(QStringLiteral("nl_NL"))), "1,5");
    EXPECT_EQ(OverprintOptionsSheet::formatted(-2, QLocale(QStringLiteral("nl_NL"))), "-2");
    EXPECT_EQ(sheet.offsetField(3)->accessibleName(), "Tweede scanzijde verticaal");

    // The selected text is replaced by the first key; without this the digits would join what the
    // field already shows.
    sheet.offsetField(2)->selectAll();
    QTest::keyClicks(sheet.offsetField(2), "50,5");
    // A value out of range is still written to the calibration. The limit acts on the buttons
    // instead: the batch button goes grey and the test sheet button carries the reason.
    EXPECT_EQ(calibration.backX, 50.5);
    EXPECT_FALSE(sheet.batchButton()->isEnabled());
    EXPECT_EQ(disabledReason(sheet.testSheetButton()), QString::fromUtf8("Gebruik een verschuiving tussen −50 en 50 mm."));
    // Two backspaces turn "50,5" into "50," and then "50". The bound itself is allowed, so the
    // buttons come back at exactly 50.
    QTest::keyClick(sheet.offsetField(2), Qt::Key_Backspace);
    QTest::keyClick(sheet.offsetField(2), Qt::Key_Backspace);
    EXPECT_EQ(calibration.backX, 50);
    EXPECT_TRUE(sheet.batchButton()->isEnabled());
    sheet.batchButton()->click();
    // An empty optional never equals a value, so this also fails when the click did not reach the
    // callback.
    EXPECT_EQ(chosen, OverprintScope::batch);
    sheet.reject();
    EXPECT_EQ(cancelled, 1);
}

// The sheet goes while one of its fields is being edited: ~QWidget takes the focus from the field,
// which finishes its editing, after the sheet's own destructor; none of the sheet's handlers may
// run then (the sanitizer build reports a call on what is no longer the sheet).
TEST(OverprintOptionsSheet, GoesWhileAFieldIsBeingEdited)
{
    // Declared before the sheet, so it is still there when the sheet's destruction ends the
    // editing.
    OverprintCalibration calibration{1.5, 0, 0, 0};
    auto sheet = std::make_unique<OverprintOptionsSheet>(calibration, OverprintSummary{}, [] {}, [](OverprintScope) {});
    sheet->show();
    sheet->activateWindow();
    // A field gets keyboard focus only in an active window, hence this wait before `setFocus`.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    QLineEdit* field = sheet->offsetField(1);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, "2");
    bool finished = false;
    // The connection has no receiver object and hangs on the field alone, so it still fires once
    // the sheet's own destructor has run.
    QObject::connect(field, &QLineEdit::editingFinished, [&] { finished = true; });
    // `field` dangles from here on; the checks below read only locals of the test.
    sheet.reset();
    EXPECT_TRUE(finished) << "the field did not finish its editing as the sheet went";
    EXPECT_EQ(calibration.frontY, 2);
}

// A FIFO with a PDF's name is accepted while dragging, but opening one to read normally blocks
// until a writer comes. The drop therefore has to end in an error about the kind of file, not in a
// wait.
TEST(PDFDropTarget, DropsReadOffTheUIThreadAndDisabledTargetsRefuse)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("scan.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QWidget view;
    QList<PDFDropOutcome> outcomes;
    PDFDropTarget target(&view, false, [&](PDFDropOutcome o) { outcomes.append(std::move(o)); });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(fifo)});

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(target.isTargeted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(target.isTargeted());
    // First the worker finishes, then the events posted to this thread are delivered. The other
    // way round, the outcome could still be on its way when it is counted.
    WorkPool::shared().waitForDone();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(outcomes.size(), 1);
    try {
        // If the outcome holds something other than an error, `std::get` throws
        // `std::bad_variant_access`, which lands in the same handler and is compared with the
        // expected text.
        std::rethrow_exception(std::get<std::exception_ptr>(outcomes[0]));
    } catch (const std::exception& e) {
        EXPECT_EQ(workflowErrorDescription(e), "Het bestand kan niet worden gelezen, omdat het geen gewoon bestand is.");
    }

    target.setEnabled(false);
    // A new event, because `enter` still carries its accepted flag from the first drag.
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(target.isTargeted());
}
