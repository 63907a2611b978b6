// Screenshots of the cloud sheets on the 4B class: the frame proposal review, the run sheet ready
// to send and the grading draft review in it, light and dark. Runs only on the xcb platform.
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/CloudRunFakes.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/CloudSheets/CloudAssessmentRunSheet.h"
#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/CloudSheets/CloudGradingReview.h"
#include "Zervikon/CloudSheets/CloudLinkingFramePreview.h"
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"
#include "Zervikon/CloudSheets/CloudLinkingReview.h"
#include "Zervikon/PDF/PDFSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace CloudSheetsScreenshotTest {

// Grabs after 300 ms of event processing, so a sheet that was just clicked or scrolled has been
// painted anew. Calling show() again on a visible sheet does no harm, and the same sheet is saved
// several times below.
void save(QWidget& widget, const QString& name)
{
    widget.show();
    QTest::qWait(300);
    EXPECT_TRUE(widget.grab().toImage().save(screenshotFolder() + "/" + name + ".png")) << name.toStdString();
}

// Returns the encoded bytes, because the prepared pages carry PNG data and not a QImage.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Crops of the student's first page as the preparation would make them, and the solution page.
CloudRun::Prepared preparedFrom(const Project& project, const Student& student)
{
    CloudRun::Prepared prepared;
    prepared.requestID = QUuid::createUuid();
    // Needs a student with at least one page, as front() does not check for an empty list.
    const PageRef page = student.pages.front();
    for (const ScanFile& scan : project.scans)
        if (scan.id == page.scanID) {
            const pdf::Document doc = pdf::Document::open(scan.data());
            if (const auto p = doc.page(int(page.pageIndex))) {
                const QImage full = PDFSupport::renderPage(*p, 1000);
                // The crop is in fractions of the page and is scaled to pixels just below: on an
                // image 1000 pixels high it starts at row 180 and is 420 rows high, over the full
                // width. The conversion to int cuts off fractions.
                const QRectF crop(0, 0.18, 1, 0.42);
                const QImage cut = full.copy(QRect(0, int(crop.y() * full.height()), full.width(),
                                                   int(crop.height() * full.height())));
                // The fractions travel with the image that was cut by them, so a change to one
                // needs the other to follow.
                prepared.previewPages.append({QUuid::createUuid(), CloudRun::Role::work, png(cut),
                                              CloudFrameProposal::Source::student(page), crop});
            }
        }
    // Without a solution, or when its first page cannot be opened, the request simply has the
    // student's crop alone. The solution goes in whole, hence the rectangle from 0 to 1.
    if (project.solution) {
        const pdf::Document doc = pdf::Document::open(*project.solution);
        if (const auto p = doc.page(0))
            prepared.previewPages.append({QUuid::createUuid(), CloudRun::Role::solution,
                                          png(PDFSupport::renderPage(*p, 900)), CloudFrameProposal::Source::solution(0),
                                          QRectF(0, 0, 1, 1)});
    }
    return prepared;
}

// Gives a map with the one page asked for, measured in the PDF itself and not in a rendered image.
// It is empty when the scan or the page is not found.
QMap<PageRef, QSizeF> pageSizesOf(const Project& project, const PageRef& page)
{
    for (const ScanFile& scan : project.scans)
        if (scan.id == page.scanID)
            if (const auto p = pdf::Document::open(scan.data()).page(int(page.pageIndex)))
                return {{page, p->size()}};
    return {};
}

void shoot(const Project& klas, bool dark)
{
    const QString suffix = dark ? "dark" : "light";
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());

    // The frame proposal review: a student's page, the test, a solution page needing a check,
    // an unlabelled one, and one whose scan changed since.
    Project project = klas;
    const Student& first = project.students.front();
    const PageRef page = first.pages.front();
    using Local = LinkingRecognitionManifest::LocalProposal;
    // value() gives a default question, and so a default number, when the class has fewer than two
    // questions.
    const QString q1 = project.questions.value(0).number, q2 = project.questions.value(1).number;
    // Each entry lists the source, the bounds as page fractions, the question number, the
    // suggested label and whether it needs a check. The last one has no number, just the label
    // "4b".
    const QList<Local> locals{
        {CloudFrameProposal::Source::student(page), QRectF(0.08, 0.62, 0.84, 0.2), q2, {}, false},
        {CloudFrameProposal::Source::exam(0), QRectF(0.07, 0.55, 0.86, 0.22), q2, {}, false},
        {CloudFrameProposal::Source::solution(0), QRectF(0.07, 0.3, 0.86, 0.18), q1, {}, true},
        {CloudFrameProposal::Source::exam(1), QRectF(0.07, 0.2, 0.86, 0.25), std::nullopt, QStringLiteral("4b"), false}};
    // Reads from `klas` and puts the proposals into `project`. It has to run first, since the next
    // line dereferences the optional list.
    CloudLinkingProposalCommands::stage(locals, klas, project);
    // Copies the first staged proposal and replaces its source hash, so that it no longer belongs
    // to the present scan. It needs an id of its own to stay apart from the proposal it was copied
    // from, and other bounds to stay apart on the page.
    CloudFrameProposal stale = project.cloudLinkingProposals->front();
    stale.id = QUuid::createUuid();
    stale.sourceHash = QString(64, QLatin1Char('0'));
    stale.bounds = QRectF(0.1, 0.85, 0.8, 0.1);
    project.cloudLinkingProposals->append(stale);
    {
        CloudLinkingReview sheet(project, {});
        sheet.setWindowModality(Qt::NonModal);
        // Both spies are attached before show(), because a QSignalSpy records only what is emitted
        // after it was made.
        QSignalSpy classified(&sheet, &CloudLinkingReview::classified);
        QSignalSpy shown(sheet.preview(), &CloudLinkingFramePreview::imageShown);
        sheet.show();
        EXPECT_TRUE(classified.wait(10000));
        // The image may already have come while the line above was waiting, and wait() only
        // notices a new signal. That is why the count is looked at first.
        EXPECT_TRUE(shown.count() > 0 || shown.wait(10000));
        save(sheet, "cloud-linking-review-" + suffix);
    }
    {
        // Uses the class as loaded, without the staged proposals. This picture waits for no
        // signal, just for the delay in save().
        Project none = klas;
        CloudLinkingReview sheet(none, {});
        sheet.setWindowModality(Qt::NonModal);
        save(sheet, "cloud-linking-review-empty-" + suffix);
    }

    // The run sheet, ready to send, and the draft review after the reply.
    const Question& question = klas.questions.front();
    // The fixture fills in a complete run, and the lines below replace the project, mode and
    // targets by those of the class.
    CloudAssessmentRun run = test::cloudRun();
    run.project = klas;
    run.mode = CloudAssessmentRun::Mode::grading;
    run.targets = {test::gradingTarget(first.id, first.name, question, false),
                   test::gradingTarget(klas.students.value(1).id, klas.students.value(1).name, question, false)};
    auto service = std::make_shared<FakeCloudRunService>();
    const CloudRun::Prepared prepared = preparedFrom(klas, first);
    // The same prepared request answers for either target; the closure keeps its own copy.
    service->prepareWith = [prepared](const CloudAssessmentRun::Target&) { return prepared; };
    service->quotaAnswer = {CloudRun::Quota{500000, 212400, false}, {}};
    service->sizes = pageSizesOf(klas, page);
    CloudGradingDraft draft;
    draft.studentID = first.id;
    draft.questionNumber = question.number;
    // At least 2, so that a one-point question still has room for two strikes. The three strikes
    // below then exceed the maximum by one.
    draft.maximum = std::max<qint64>(question.maxPoints, 2);
    for (const QPointF& at : {QPointF(0.62, 0.3), QPointF(0.45, 0.42), QPointF(0.7, 0.5)}) {
        CloudGradingDraft::Strike s;
        s.page = page;
        s.point = at;
        draft.strikes.append(s);
    }
    // The strikes differ on purpose in what they carry: the first has a comment and evidence, the
    // second evidence alone, the third neither.
    draft.strikes[0].comment = QStringLiteral("Teken klopt niet: −3 · 2 = −6");
    draft.strikes[0].evidence = QStringLiteral("In de tweede regel wordt het minteken weggelaten.");
    draft.strikes[1].evidence = QStringLiteral("Eenheid ontbreekt bij het antwoord.");
    // Placed on the first strike's point, which ties the follow-through to that strike.
    draft.followThrough = CloudGradingDraft::FollowThrough{page, draft.strikes[0].point,
                                                           {QStringLiteral("x = −6 + 4"), QStringLiteral("x = −2")}};
    draft.confidence = 0.82;
    draft.evidence = QStringLiteral("De aanpak is juist; er gaat een teken mis in de tweede stap, daarna wordt correct "
                                    "doorgerekend.");
    service->draft = draft;
    // The numbers agree with the quota given above: 5400 + 820 = 6220, and 212400 - 6220 = 206180.
    // Change them together.
    service->reply = {CloudRun::Reply{{5400, 820}, CloudRun::Quota{500000, 206180, false}, std::nullopt,
                                      std::make_shared<int>(1), std::nullopt},
                      {}};
    CloudAssessmentRunCallbacks callbacks;
    callbacks.currentProject = [klas] { return klas; };
    {
        CloudAssessmentRunSheet sheet(run, service, callbacks);
        sheet.setWindowModality(Qt::NonModal);
        sheet.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.sendButton()->isVisible(); }, 10000));
        QTest::qWait(400);
        save(sheet, "cloud-run-ready-" + suffix);
        sheet.sendButton()->click();
        // The fake service answers the click with the reply and draft set above, and the sheet
        // then creates its review; until then review() is null.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.review() != nullptr; }, 10000));
        QTest::qWait(500);
        save(sheet, "cloud-run-draft-review-" + suffix);
        // The strikes and the follow-through, with the preview folded away.
        if (auto* fold = sheet.review()->findChild<QToolButton*>())
            fold->click();
        // Folding changes the height of the content. The layout must settle before the scroll
        // bar's maximum is read below, or the old range would be used.
        QTest::qWait(300);
        save(sheet, "cloud-run-draft-review-strikes-" + suffix);
        // Scrolls to the very end, where the follow-through is shown. Without a scroll area the
        // picture is taken as it stands.
        if (auto* scroll = sheet.review()->findChild<QScrollArea*>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTest::qWait(200);
        save(sheet, "cloud-run-draft-review-followthrough-" + suffix);
    }
    {
        // The same fake service now refuses to prepare, so the sheet has to end in its error
        // state. The text is set before the sheet is built and shown, to be in place when the
        // preparation starts.
        service->prepareFailure = QStringLiteral("Controleer eerst alle uitsneden op persoonsgegevens.");
        CloudAssessmentRunSheet sheet(run, service, callbacks);
        sheet.setWindowModality(Qt::NonModal);
        sheet.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.state().error().has_value(); }, 10000));
        save(sheet, "cloud-run-failed-" + suffix);
        service->prepareFailure.reset();
    }
    // Restored once the sheets have been destroyed, which lets the dark pass start from the same
    // palette as the light one.
    QApplication::setPalette(previous);
}

} // namespace CloudSheetsScreenshotTest

TEST(XvfbScreenshot, CloudSheetsOnTheClass)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const Project klas = classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    // shoot() calls front() on the students, so an empty class has to stop the test here.
    ASSERT_FALSE(klas.students.isEmpty());
    CloudSheetsScreenshotTest::shoot(klas, false);
    CloudSheetsScreenshotTest::shoot(klas, true);
}
