// The frame proposal checks: isCurrent for 100 proposals on a 200 MB scan with digests and page
// counts memoised per source, against one SHA-256 pass over the scan in the same run; and the
// 1100-pixel render of a proposal's page for the preview.
#include "bench/ScanPdf.h"
#include "bench/Timing.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/CloudSheets/CloudLinkingFramePreview.h"
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"
#include "Zervikon/CloudSheets/CloudLinkingReviewState.h"
#include "Zervikon/Model/Project.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

using namespace zv;

namespace {

// Paints a page of random strokes and encodes it as JPEG. The generator is started from the seed
// alone, so repeated runs of the same build get the same page and their figures can be compared.
QByteArray scanJpeg(quint32 seed)
{
    QRandomGenerator rng(seed);
    QImage image(1654, 2339, QImage::Format_RGB32);
    image.fill(QColor(246, 244, 238));
    QPainter p(&image);
    // The strokes give the encoder detail to store. A nearly blank page would shrink to a fraction
    // of the size, and main would then need far more pages to fill the scan.
    for (int i = 0; i < 6000; ++i) {
        p.setPen(QPen(QColor(rng.bounded(40, 200), rng.bounded(40, 200), rng.bounded(80, 220)), rng.bounded(1, 4)));
        const int x = rng.bounded(1600), y = rng.bounded(2300);
        p.drawLine(x, y, x + rng.bounded(-40, 40), y + rng.bounded(-40, 40));
    }
    // The painter has to let go of the image before the writer reads it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(image);
    return bytes;
}

// Prints a figure beside its limit without comparing the two; a missed limit does not change the
// exit status.
void target(const char* name, double value, double limit, const char* unit)
{
    std::printf("target %s: %.1f <= %.1f %s\n", name, value, limit, unit);
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QList<QByteArray> images{scanJpeg(1), scanJpeg(2), scanJpeg(3)};
    qsizetype imageBytes = 0;
    for (const QByteArray& i : images)
        imageBytes += i.size();
    // Divides 200 MiB by the mean JPEG size. With images of 2 MiB on average that is 100, plus 1
    // makes 101 pages; the extra page makes up for the fraction that int() cuts off.
    const int pages = int(200.0 * 1048576 / (imageBytes / double(images.size()))) + 1;
    test::ProjectBuilder b(test::ProjectBuilder::Identities::fresh);
    b.project.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("klas.pdf"), bench::scanPdf(pages, images)));
    // A reference into the project's scan list: appending another scan further down could leave it
    // dangling.
    const ScanFile& scan = b.project.scans.front();
    for (int q = 0; q < 10; ++q)
        b.question(QString::number(q + 1), 3);
    const int students = 25;
    // Deals the pages out like cards, so each page has exactly one owner. With 101 pages the first
    // student gets 0, 25, 50, 75 and 100, the second 1, 26, 51 and 76.
    for (int s = 0; s < students; ++s) {
        QList<PageRef> own;
        for (int i = s; i < pages; i += students)
            own.append(PageRef{scan.id, i});
        b.student(QStringLiteral("Leerling %1").arg(s + 1), own);
    }
    QList<LinkingRecognitionManifest::LocalProposal> locals;
    // Steps of 7 spread the proposals over the scan: with 101 pages, proposal 15 lands on page 105
    // % 101 = 4. The lowest frame starts at 0.05 + 0.008 * 49 = 0.442 and ends at 0.642, so every
    // frame stays within the page. The numbers run from 1 to 10, matching the ten questions added
    // above.
    for (int i = 0; i < 100; ++i)
        locals.append({CloudFrameProposal::Source::student(PageRef{scan.id, (i * 7) % pages}),
                       QRectF(0.05, 0.05 + 0.008 * (i % 50), 0.9, 0.2), QString::number(i % 10 + 1), std::nullopt, false});
    // A separate copy, so that stage reads a project that does not change while it writes into
    // b.project.
    const Project snapshot = b.project;
    CloudLinkingProposalCommands::stage(locals, snapshot, b.project);
    // The dereference relies on stage having filled in the proposals. The list is copied, so the
    // timings below do not depend on the project's own list.
    const QList<CloudFrameProposal> proposals = *b.project.cloudLinkingProposals;
    std::printf("scan: %d pages, %.1f MB; %lld proposals over %d students\n", pages, scan.data().size() / 1048576.0,
                qlonglong(proposals.size()), students);

    // Baseline: one SHA-256 pass over the scan.
    const double hashMs = bench::median(3, [&](int) { (void)CloudFrameProposalChecks::sha256Hex(scan.data()); });

    // The review's classification from cold: one hash, then every check memoised.
    QElapsedTimer cold;
    cold.start();
    const auto first = CloudLinkingReviewState::classify(proposals, b.project);
    const double coldMs = bench::msSince(cold);
    // Counted after the clock was read, so this loop adds nothing to coldMs.
    int current = 0;
    for (const auto& c : first)
        current += c.current ? 1 : 0;

    // After the first hash: isCurrent of all 100 with the digest memoised.
    CloudProposalSourceFacts facts;
    (void)facts.digest(scan.data());
    // Only the digest is filled in beforehand. Anything else that facts remembers is worked out in
    // the first of the five runs, and one slow run does not move the median.
    const double warmMs = bench::median(5, [&](int) {
        for (const CloudFrameProposal& p : proposals)
            (void)CloudFrameProposalChecks::isCurrent(p, b.project, &facts);
    });
    // The same without memoising: every check hashes the scan (what the record alone would do),
    // measured on 3 proposals and scaled.
    const double unmemoisedMs = bench::median(1, [&](int) {
                                    // Needs at least three proposals. If the three checks take 600
                                    // ms together, 100 proposals are reported as 600 * 100 / 3 =
                                    // 20000 ms.
                                    for (int i = 0; i < 3; ++i)
                                        (void)CloudFrameProposalChecks::isCurrent(proposals[i], b.project);
                                }) *
                                proposals.size() / 3.0;

    // The preview's page render at 1100 pixels.
    QImage rendered;
    // Each run takes another page: with 101 pages these are 0, 31, 62, 93 and 23. The last image
    // is kept for the size printed below.
    const double renderMs = bench::median(5, [&](int i) {
        rendered = CloudLinkingFramePreview::renderProposalPage(scan.data(), (i * 31) % pages);
    });

    std::printf("\n%-52s %10s\n", "step", "ms");
    std::printf("%-52s %10.1f\n", "baseline: one SHA-256 pass over the scan", hashMs);
    std::printf("%-52s %10.1f\n", "classification of 100 (cold: one hash, memoised)", coldMs);
    std::printf("%-52s %10.1f\n", "isCurrent of 100 after the first hash", warmMs);
    std::printf("%-52s %10.1f\n", "isCurrent of 100 without memo (scaled from 3)", unmemoisedMs);
    std::printf("%-52s %10.1f\n", "page render at 1100 px (median of 5)", renderMs);
    std::printf("current: %d of %lld; rendered %d x %d\n\n", current, qlonglong(proposals.size()), rendered.width(),
                rendered.height());
    target("is_current_100_after_first_hash", warmMs, 500, "ms");
    target("preview_render_1100px", renderMs, 300, "ms");
    return 0;
}
