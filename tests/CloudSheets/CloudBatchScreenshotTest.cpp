// Screenshots of the cloud batch dialog on the 4B class (linking with exclusions and the quota bar,
// grading over the quota) and the batch history rows, light and dark. Runs only on the xcb
// platform.
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/CloudFixtures.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/CloudSheets/CloudBatchDialog.h"
#include "Zervikon/CloudRun/CloudBatchHistoryRow.h"
#include "Zervikon/PDF/PDFSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using Mode = CloudAssessmentRun::Mode;
using CloudAssessmentPayload::PreparationError;

namespace CloudBatchScreenshotTest {

// Shows the widget and spins the event loop for 300 ms, so that queued layout and paint events are
// handled before the grab. A failed write is an EXPECT that names the picture, so the later
// pictures are still taken.
void save(QWidget& widget, const QString& name)
{
    widget.show();
    QTest::qWait(300);
    EXPECT_TRUE(widget.grab().toImage().save(screenshotFolder() + "/" + name + ".png")) << name.toStdString();
}

// Encodes in memory: the buffer writes straight into `bytes`, which is declared first so that it
// outlives the buffer. A null image cannot be encoded and gives an empty array.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The lower part of a student page, or a whole reference page, as the preparation would send it.
CloudAssessmentPayload::Prepared cropOf(const Project& project, const CloudAssessmentPayload::Source& source)
{
    // The fixture supplies a complete request, and the code below appends one page to it. Grading
    // crops come through here as well, so they also start from a linkQuestions request.
    CloudAssessmentPayload::Prepared p = preparedRequest(CloudAssessmentPayload::Kind::linkQuestions, 0);
    QImage image;
    if (source.kind == CloudAssessmentPayload::Source::Kind::student) {
        // The scan is looked up by id and then the page by index. When either is missing, `image`
        // stays null and the page is still appended, with no data and a width and height of 0.
        for (const ScanFile& scan : project.scans)
            if (scan.id == source.page.scanID)
                if (const auto page = pdf::Document::open(scan.data()).page(int(source.page.pageIndex))) {
                    const QImage full = PDFSupport::renderPage(*page, 900);
                    // Keeps the lower half by integer division: a height of 1273 starts at row 636
                    // and takes 636 rows, so the odd last row is dropped.
                    image = full.copy(QRect(0, full.height() / 2, full.width(), full.height() / 2));
                }
    } else if (project.exercise) {
        // Every source that is not a student page is drawn from the test's PDF, by page index
        // alone. A project without that PDF leaves the image null.
        if (const auto page = pdf::Document::open(*project.exercise).page(int(source.pageIndex)))
            image = PDFSupport::renderPage(*page, 700);
    }
    CloudAssessmentPayload::Image i;
    i.id = QUuid::createUuid();
    i.data = pngOf(image);
    i.width = image.width();
    i.height = image.height();
    p.payload.pages.append(i);
    return p;
}

// Services over the class's own pages: the third and fifth scan page fail the privacy screen.
CloudBatchDialogState::Services servicesOf(const Project& project, CloudAssessmentResponse::Quota quota)
{
    // The closures hold copies of the project and the quota, so they stay valid when the dialog
    // calls them after this function has returned.
    CloudBatchDialogState::Services s;
    s.linkingCapabilities = [](std::stop_token) {
        // The fixture goes through the real decoder as JSON, so a fixture that no longer fits the
        // decoder shows up here and not as an odd picture.
        return CloudLinkingBatchCapabilities::decode(QJsonDocument(contractCapabilities()).toJson());
    };
    s.quota = [quota](std::stop_token) { return quota; };
    s.prepare = [project](const Project&, const CloudAssessmentPayload::Scope& scope, std::stop_token) {
        // The scope is a variant. Recognition sources are handled here and anything else must be a
        // grading scope, because std::get below throws on any other alternative.
        if (const auto* r = std::get_if<CloudAssessmentPayload::ScopeCase::RecognitionSources>(&scope)) {
            const CloudAssessmentPayload::Source source = *r->sources.cbegin();
            // Page indexes count from zero, so 2 is the third page and 4 the fifth. The two pages
            // throw different cases, which gives the dialog two different reasons for an
            // exclusion.
            if (source.kind == CloudAssessmentPayload::Source::Kind::student && source.page.pageIndex == 2)
                throw PreparationError(PreparationError::Case::answerInPrivateArea);
            if (source.kind == CloudAssessmentPayload::Source::Kind::student && source.page.pageIndex == 4)
                throw PreparationError(PreparationError::Case::sensitiveText);
            return cropOf(project, source);
        }
        const auto& g = std::get<CloudAssessmentPayload::ScopeCase::Grading>(scope);
        // The student's first page stands for the answer, whichever question is asked for. A
        // matching student must therefore have at least one page, as front() does not check.
        for (const Student& s : project.students)
            if (s.id == g.target.studentID)
                return cropOf(project, CloudAssessmentPayload::Source::student(s.pages.front()));
        // Reached when the target's student is not in the captured project.
        throw PreparationError(PreparationError::Case::missingAnswer);
    };
    s.combine = &CloudAssessmentPayload::combineRecognition;
    // Nothing is started or sent: the caller just gets a fresh id.
    s.start = [](const CloudBatchDialogState::StartRequest&) { return QUuid::createUuid(); };
    return s;
}

// Fills a job record by hand, without a runner. The counts and the outcomes are independent
// arguments and nothing here compares them, so a caller can describe any state of a row.
CloudBatchRunner::Job job(Mode mode, CloudBatchRunner::Status status, qint64 total, qint64 requests, qint64 excluded,
                          QList<CloudBatchRunner::Outcome> outcomes)
{
    CloudBatchRunner::Job j;
    j.id = QUuid::createUuid();
    j.mode = mode;
    j.status = status;
    j.total = total;
    j.requestCount = requests;
    j.excludedCount = excluded;
    j.outcomes = std::move(outcomes);
    return j;
}

// Takes the whole series in one palette. The palette is set before the first widget is built and
// put back at the end, so the next call starts from the same state.
void shoot(const Project& klas, bool dark)
{
    const QString suffix = dark ? "dark" : "light";
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    CloudBatchRunner::Callbacks callbacks;
    callbacks.currentProject = [klas] { return klas; };
    // The linking dialog hands its proposals to this callback; here they are dropped, as the
    // pictures need no result.
    callbacks.linkingProposal = [](const QList<LinkingRecognitionManifest::LocalProposal>&) {};

    // Linking: the first six scan pages and the test's first page; two pages excluded.
    {
        CloudBatchDialog dialog(Mode::linking, klas, LoopbackProductServer::client(), callbacks, GradingMethod::deductive,
                                {}, servicesOf(klas, CloudAssessmentResponse::Quota{500000, 212400, false}));
        dialog.show();
        dialog.state().toggleSelectAll();
        // Ticks by position in the dialog's own list without a bounds check, so the class must
        // offer at least six source items.
        for (int i = 0; i < 6; ++i)
            dialog.state().setSourceSelected(dialog.state().sourceItems()[i].id, true);
        dialog.state().setSourceSelected(QStringLiteral("exam/0"), true);
        // Asks for a finished preparation and for no work still going on. A timeout after 30
        // seconds is reported, but the picture is taken all the same.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.state().preparation() && !dialog.state().preparing(); }, 30000));
        // Five is what remains of the selection: six scan pages and one test page make seven, and
        // the two pages refused by the prepare service are taken off. Change this number together
        // with the picks or the refusals.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.previewImageCount() >= 5; }, 10000));
        // The toggle can be null, so it is tested first. Clicking it before the grab puts the
        // changed exclusions part into the picture.
        if (QToolButton* exclusions = dialog.exclusionsToggle())
            exclusions->click();
        save(dialog, "cloud-batch-linking-" + suffix);
    }
    // Grading over the quota: the shortage in magenta, on the first question made ungraded.
    {
        // A copy is changed, because `klas` is const and the other pictures still use it.
        Project ungraded = klas;
        ungraded.cloudTrialFixture = true;
        // The correction is taken away for every student, so the question picked below is open for
        // the whole class.
        for (Student& s : ungraded.students)
            s.resetCorrection(klas.questions.front().number);
        // The callback must return the same changed project that the dialog is built on. With the
        // earlier closure the dialog would be told of a class whose corrections are still there.
        callbacks.currentProject = [ungraded] { return ungraded; };
        // The quota differs from the linking case in its second number alone, 31500 against
        // 212400.
        CloudBatchDialog dialog(Mode::grading, ungraded, LoopbackCloudServer::client(), callbacks, GradingMethod::deductive,
                                {}, servicesOf(ungraded, CloudAssessmentResponse::Quota{500000, 31500, false}));
        dialog.show();
        dialog.state().toggleSelectAll();
        dialog.state().setQuestionSelected(klas.questions.front().number, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.state().preparation() && !dialog.state().preparing(); }, 30000));
        // Gives the dialog another half second before the privacy check is looked up, since the
        // accessor can still return null.
        QTest::qWait(500);
        if (dialog.privacyCheck())
            dialog.privacyCheck()->click();
        save(dialog, "cloud-batch-grading-shortage-" + suffix);
    }
    // The history rows as the background task panel shows them: one open with its outcomes.
    {
        QWidget panel;
        panel.setFixedWidth(360);
        // The layout belongs to the panel, and so do the label and rows created below. The panel
        // is on the stack, so leaving this block deletes them all.
        auto* layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(14, 12, 14, 12);
        auto* header = new QLabel(QStringLiteral("Recente cloudbatches"), &panel);
        QFont f = header->font();
        f.setBold(true);
        header->setFont(f);
        layout->addWidget(header);
        using S = CloudBatchRunner::Status;
        // value() returns a default student when the index is out of range, so a class of one
        // pupil gives an empty second name and no crash.
        const QString first = klas.students.value(0).name, second = klas.students.value(1).name;
        // The outcomes cover completed, reviewRequired and failed, and the completed one is the
        // one without a message. The last title joins six pages with semicolons, which tests how a
        // long title fits in the panel's 360 pixels.
        auto* open = new CloudBatchHistoryRow(
            job(Mode::grading, S::partial, 4, 4, 2,
                {{QUuid::createUuid(), first + QStringLiteral(" · Opgave 1"), S::completed, std::nullopt},
                 {QUuid::createUuid(), first + QStringLiteral(" · Opgave 2"), S::reviewRequired,
                  QStringLiteral("Het model kon deze opgave niet betrouwbaar beoordelen. Kijk de opgave handmatig na.")},
                 {QUuid::createUuid(),
                  second + QStringLiteral(" · Pagina 1; ") + second + QStringLiteral(" · Pagina 2; ") + second +
                      QStringLiteral(" · Pagina 3; Toets · Pagina 1; Toets · Pagina 2; Correctiemodel · Pagina 1"),
                  S::failed, QStringLiteral("De clouddienst is momenteel niet beschikbaar.")}}),
            &panel);
        open->setOpen(true);
        layout->addWidget(open);
        // This row and the next have no outcomes, so they show a running and a cancelled job by
        // status and counts alone.
        layout->addWidget(new CloudBatchHistoryRow(job(Mode::linking, S::running, 12, 2, 0, {}), &panel));
        layout->addWidget(new CloudBatchHistoryRow(job(Mode::secondCorrector, S::cancelled, 3, 3, 0, {}), &panel));
        // The stretch takes up spare height, which keeps the rows together at the top.
        layout->addStretch(1);
        save(panel, "cloud-batch-history-" + suffix);
    }
    // Runs after the blocks above have destroyed their widgets, so none of them is repainted in
    // the old palette.
    QApplication::setPalette(previous);
}

} // namespace CloudBatchScreenshotTest

TEST(XvfbScreenshot, CloudBatchDialogOnTheClass)
{
    // On another platform plugin the test is skipped and not failed, so a normal run without a
    // display stays green.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const Project klas = classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    // An empty class stops the test here, before shoot() builds dialogs on it.
    ASSERT_FALSE(klas.students.isEmpty());
    // The suffix in the file names keeps the two passes from overwriting each other.
    CloudBatchScreenshotTest::shoot(klas, false);
    CloudBatchScreenshotTest::shoot(klas, true);
}
