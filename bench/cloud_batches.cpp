// Cloud batches: isApplicable for 200 stored grading proposals over a 200 MB scan with the PDF
// digests memoised per buffer, against one SHA-256 pass over the scan in the same run; accepting
// all of them on one working copy; and the linking body of 20 images (manifest, encoding and
// approval digest).
#include "bench/ScanPdf.h"
#include "bench/Timing.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/CloudReview/AutomaticGradingProposalChecks.h"
#include "Zervikon/CloudReview/CloudBatchProposalCommands.h"
#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/CloudRun/LinkingRecognitionManifest.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

using namespace zv;

namespace {

// The seed fixes the sequence of random numbers, so runs draw from the same values. A larger
// density means fewer strokes, because it is the number of pixels per stroke.
QImage scribbles(quint32 seed, int width, int height, int density = 600)
{
    QRandomGenerator rng(seed);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(246, 244, 238));
    QPainter p(&image);
    // A scan page of 1654 × 2339 at density 600 gets 6447 strokes; a linking image of 1131 × 1600
    // at 255 gets 7096, on less than half the area.
    for (int i = 0; i < width * height / density; ++i) {
        p.setPen(QPen(QColor(rng.bounded(40, 200), rng.bounded(40, 200), rng.bounded(80, 220)), rng.bounded(1, 4)));
        const int x = rng.bounded(width), y = rng.bounded(height);
        p.drawLine(x, y, x + rng.bounded(-40, 40), y + rng.bounded(-40, 40));
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the writer at its own default, which the PNG calls rely on.
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Prints the value beside its limit without comparing them, so a missed target does not change the
// exit code.
void target(const char* name, double value, double limit, const char* unit)
{
    std::printf("target %s: %.1f <= %.1f %s\n", name, value, limit, unit);
}

// Records the answer twice: as the question's page and as a boundary override with one part. The
// proposals later copy their parts from that override, so every question has to pass through here
// before proposals are stored.
void linkAnswer(Student& student, const QString& number, const ScanFragment& part)
{
    student.questionPages.insert(number, part.page);
    // Emplaced only when absent: doing it on every call would throw away the overrides of the
    // questions linked before.
    if (!student.questionBoundaryOverrides)
        student.questionBoundaryOverrides.emplace();
    student.questionBoundaryOverrides->insert(number, QuestionBoundaryOverride{.parts = QList<ScanFragment>{part}});
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // A class of 25 on one 200 MB scan, 8 questions, every answer linked on one of its pages.
    const QList<QByteArray> jpegs{encoded(scribbles(1, 1654, 2339), "jpeg", 92),
                                  encoded(scribbles(2, 1654, 2339), "jpeg", 92),
                                  encoded(scribbles(3, 1654, 2339), "jpeg", 92)};
    qsizetype jpegBytes = 0;
    for (const QByteArray& j : jpegs)
        jpegBytes += j.size();
    // The cast drops the fraction and the + 1 goes past it: at a mean of 1.5 MiB per JPEG, 200 /
    // 1.5 = 133.3 gives 134 pages.
    const int pages = int(200.0 * 1048576 / (jpegBytes / double(jpegs.size()))) + 1;
    test::ProjectBuilder b(test::ProjectBuilder::Identities::fresh);
    b.project.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("klas.pdf"), bench::scanPdf(pages, jpegs)));
    b.project.exercise = test::blankPdf(4);
    b.project.solution = test::blankPdf(4);
    // A reference into the project's list, used down to the end of main; appending another scan
    // after this point could leave it dangling.
    const ScanFile& scan = b.project.scans.front();
    const int questions = 8, students = 25;
    for (int q = 0; q < questions; ++q)
        b.question(QString::number(q + 1), 3);
    for (int s = 0; s < students; ++s) {
        QList<PageRef> own;
        // Deals the pages out in turn, so student s gets s, s + 25, s + 50 and so on. With 134
        // pages the first student has six (0 to 125) and the tenth five (9 to 109). Each student
        // needs at least one page, since the linking below takes a remainder by the page count.
        for (int i = s; i < pages; i += students)
            own.append(PageRef{scan.id, i});
        b.student(QStringLiteral("Leerling %1").arg(s + 1), own);
    }
    Project& project = b.project;
    // Questions cycle over the student's pages, each in its own horizontal band: the first covers
    // 0.05 to 0.14 of the height, the eighth 0.75 to 0.84. The bands start 0.1 apart and are 0.09
    // high, so two answers on one page do not overlap.
    for (Student& s : project.students)
        for (int q = 0; q < questions; ++q)
            linkAnswer(s, QString::number(q + 1), ScanFragment{s.pages[q % s.pages.size()], QRectF(0.05, 0.1 * q + 0.05, 0.9, 0.09)});

    // 200 proposals as a batch stores them: one strike each, the sources' digests taken once.
    const QString scanHash = CloudFrameProposalChecks::sha256Hex(scan.data());
    int stored = 0;
    for (Student& s : project.students) {
        for (const Question& q : project.questions) {
            // Leaves the inner loop only. 25 students times 8 questions is exactly 200, so
            // everyone gets proposals; the loops further down dereference each student's proposals
            // without a test and depend on that.
            if (stored == 200)
                break;
            AutomaticGradingProposal p;
            p.id = QUuid::createUuid();
            p.question = q;
            p.parts = s.questionBoundaryOverrides->value(q.number).parts.value();
            // Computed after the answers are linked, from the same project that the checks receive
            // later.
            p.basis = AutomaticGradingProposal::basisOf(s, project, q.number);
            p.scanHashes.insert(scan.id, scanHash);
            p.exerciseHash = AutomaticGradingProposal::digest(project.exercise);
            p.solutionHash = AutomaticGradingProposal::digest(project.solution);
            // The mark sits at the middle of the answer's band: for the first question y = 0.05 +
            // 0.09 / 2 = 0.095.
            ErrorMark strike = ErrorMark::create(q.number, p.parts.front().page, 0.4, p.parts.front().bounds.center().y());
            strike.kind = CorrectionMarkKind::deduction;
            // One point below the maximum, in step with the single deduction mark: 2 for a
            // question of 3 points.
            p.revision = SecondCorrection::Revision{q.maxPoints - 1, false, {strike}};
            if (!s.automaticGradingProposals)
                s.automaticGradingProposals.emplace();
            s.automaticGradingProposals->insert(q.number, p);
            ++stored;
        }
    }
    std::printf("scan: %d pages, %.1f MB; %d proposals over %d students\n", pages, scan.data().size() / 1048576.0,
                stored, students);

    // Baseline: one SHA-256 pass over the scan.
    const double hashMs = bench::median(3, [&](int) { (void)CloudFrameProposalChecks::sha256Hex(scan.data()); });

    // The caller's facts object decides what is measured: an empty one includes hashing the scan,
    // a filled one does not. The count is returned so that the report can show it beside the
    // number stored.
    const auto checkAll = [&](CloudProposalSourceFacts* facts) {
        int applicable = 0;
        for (const Student& s : project.students)
            if (s.automaticGradingProposals)
                for (const AutomaticGradingProposal& p : *s.automaticGradingProposals)
                    applicable += AutomaticGradingProposalChecks::isApplicable(p, project, s.id, facts) ? 1 : 0;
        return applicable;
    };
    // Cold: the first check hashes the scan, the rest reuse it.
    QElapsedTimer cold;
    cold.start();
    // Created empty inside the timed span and used for a single pass; a second pass over the same
    // object would already be warm.
    CloudProposalSourceFacts coldFacts;
    const int applicable = checkAll(&coldFacts);
    const double coldMs = bench::msSince(cold);
    // After the first hash.
    CloudProposalSourceFacts facts;
    (void)facts.digest(scan.data());
    const double warmMs = bench::median(5, [&](int) { (void)checkAll(&facts); });
    // Without memo every check hashes the scan: measured on 2 and scaled.
    const double unmemoisedMs = bench::median(1, [&](int) {
                                    // The first student's first two proposals stand for all: the
                                    // time of 2 checks times 200 / 2, so 30 ms would be reported
                                    // as 3000 ms.
                                    const Student& s = project.students.front();
                                    int n = 0;
                                    for (const AutomaticGradingProposal& p : *s.automaticGradingProposals)
                                        if (n++ < 2)
                                            (void)AutomaticGradingProposalChecks::isApplicable(p, project, s.id);
                                }) *
                                stored / 2.0;
    // Accepting all on one working copy (the digests memoised across the loop).
    int accepted = 0;
    const double acceptMs = bench::median(3, [&](int) {
        // Accepting changes the project, so each run starts from a fresh copy and the cost of
        // copying is part of the figure. The students and question numbers are read from the
        // original, which stays unchanged while the copy is edited.
        Project working = project;
        CloudProposalSourceFacts loop;
        // Reset per run, otherwise three runs would report up to 600 accepted.
        accepted = 0;
        for (const Student& s : project.students)
            for (const QString& number : s.automaticGradingProposals->keys())
                accepted += CloudBatchProposalCommands::apply(s.id, number, working, &loop) ? 1 : 0;
    });

    // The linking body of 20 images: 1600-pixel page renders as PNG, near the 16 MiB body limit.
    QList<CloudAssessmentPayload::Image> images;
    CloudAssessmentPayload::Prepared prepared;
    prepared.payload.requestID = QUuid::createUuid();
    prepared.payload.kind = CloudAssessmentPayload::Kind::linkQuestions;
    qint64 pngBytes = 0;
    for (int i = 0; i < 20; ++i) {
        CloudAssessmentPayload::Image image;
        image.id = QUuid::createUuid();
        // A different seed per image, so the 20 PNGs are not copies of one picture.
        image.data = encoded(scribbles(10 + i, 1131, 1600, 255), "png");
        image.width = 1131;
        image.height = 1600;
        pngBytes += image.data.size();
        prepared.payload.pages.append(image);
        // Ties the image to page i of the scan under the same id as in the payload, with
        // rectangles that cover the whole page.
        prepared.locations.insert(image.id, {CloudAssessmentPayload::Source::student(PageRef{scan.id, i}),
                                             QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1)});
    }
    const CloudBatchPreparation linking({CloudBatchPreparedItem(CloudBatchPreparedItem::Linking{}, "Opgaven", prepared)}, {});
    // Without page owners checked twice over: the staleness test runs against the same project.
    Project small = project;
    // Keeps the scan's id and bytes, so the page references in the images still match. Only the
    // copy is altered; the original project keeps its entry.
    small.scans.front() = ScanFile(scan.id, scan.name, scan.data(), std::nullopt, std::nullopt, std::nullopt, pages);
    qint64 bodyBytes = 0;
    // Building the manifest and approving it are timed together, anew in each run.
    const double bodyMs = bench::median(5, [&](int) {
        const LinkingRecognitionManifest manifest(linking, small);
        bodyBytes = manifest.approve(true, small).data.size();
    });
    // Built and approved once outside the timing, so that the next figure holds validation alone.
    const LinkingRecognitionManifest manifest(linking, small);
    const auto approved = manifest.approve(true, small);
    const double validateMs = bench::median(5, [&](int) { manifest.validate(approved, small); });

    std::printf("\n%-58s %10s\n", "step", "ms");
    std::printf("%-58s %10.1f\n", "baseline: one SHA-256 pass over the scan", hashMs);
    std::printf("%-58s %10.1f\n", "isApplicable of 200 (cold: one hash, memoised)", coldMs);
    std::printf("%-58s %10.1f\n", "isApplicable of 200 after the first hash", warmMs);
    std::printf("%-58s %10.1f\n", "isApplicable of 200 without memo (scaled from 2)", unmemoisedMs);
    std::printf("%-58s %10.1f\n", "accept all 200 on one copy (memoised)", acceptMs);
    std::printf("%-58s %10.1f\n", "linking body of 20 images: manifest + encode + digest", bodyMs);
    std::printf("%-58s %10.1f\n", "linking body of 20 images: validate (encode again)", validateMs);
    // Applicable and accepted belong next to the stored count: a lower number means that part of
    // the timed work went into proposals that were turned down.
    std::printf("applicable: %d of %d; accepted %d; 20 PNGs %.1f MB, body %.1f MB\n\n", applicable, stored, accepted,
                pngBytes / 1048576.0, bodyBytes / 1048576.0);
    // Only the warm check and the body have limits; the cold and unmemoised figures are there for
    // comparison.
    target("is_applicable_200_after_first_hash", warmMs, 1000, "ms");
    target("linking_body_20_images", bodyMs, 100, "ms");
    return 0;
}
