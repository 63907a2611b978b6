/*
 * Builds the inputs of request preparation in two ways: bitmaps painted pixel by pixel, and whole
 * projects made either in code or from a class folder. The booklet class takes its pages and
 * frames from fixed arithmetic, while framedClassProject reads bands and name fields from
 * truth.json. cloudRoadClass starts from that result and adds reference frames, missing work and
 * one hand-placed mark. The unlink and unframe helpers then strip such a project again in place. A
 * function that reads the folder answers an unreadable truth file or an absent scan or pupil with
 * a default Project, so callers must check for emptiness.
 */
#include "tests/support/PreparationFixtures.h"

#include "tests/support/ClassProject.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <BarcodeFormat.h>
#include <BitMatrix.h>
#include <MultiFormatWriter.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>

namespace zv::test {

namespace {
// A4 is about 8.27 by 11.69 inches, which at 150 dpi gives 1240 by 1754 pixels.
const QSize a4At150(1240, 1754);
}

// The bitmap takes its dimensions from the matrix the writer returns, so read the image's own size
// and don't assume `size`.
QImage barcodeImage(const QString& text, int size, const QString& format)
{
    const ZXing::BarcodeFormat f = ZXing::BarcodeFormatFromString(format.toStdString());
    // Only these three formats are treated as linear. With size 300 they are requested as 300 by
    // 100 with a margin of 10; any other format is requested as 300 by 300 with a margin of 2.
    const bool linear = f == ZXing::BarcodeFormat::Code128 || f == ZXing::BarcodeFormat::EAN13
                        || f == ZXing::BarcodeFormat::Code39;
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(f).setMargin(linear ? 10 : 2).encode(text.toStdString(), size, linear ? size / 3 : size);
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// `at` is scaled by the page's width and height separately, so the code is stretched to fill it. A
// rectangle of 0.2 by 0.2 becomes 248 by 350.8 pixels; a square code needs a wider fraction than
// its height to stay square.
QImage scanWithCode(const QImage& code, const QRectF& at)
{
    QImage image(a4At150, QImage::Format_RGB32);
    image.fill(QColor(248, 247, 243));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(at.x() * image.width(), at.y() * image.height(), at.width() * image.width(),
                             at.height() * image.height()),
                      code);
    return image;
}

QImage noiseScan(int seed)
{
    QImage image(a4At150, QImage::Format_RGB32);
    // The seed is spread in unsigned arithmetic, which wraps without overflow: 0 gives 17 and 1
    // gives 7936. Equal seeds repeat the same picture.
    QRandomGenerator random(quint32(seed) * 7919u + 17u);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The low 24 bits are random; the top byte stays 0xff, as RGB32 expects.
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// Page 2 of pupil 1 is scan page 4 * 1 + 2 = 6. Neither number is checked against the scan, and
// the project must hold at least one.
PageRef BookletClass::page(int pupil, int sheetPage) const
{
    return PageRef{project.scans.first().id, qint64(4 * pupil + sheetPage)};
}

BookletClass bookletClass(int pupils, const QMap<int, QImage>& scanImages)
{
    static const QStringList names = {QStringLiteral("Anouk de Vries"), QStringLiteral("Bram Jansen"),
                                      QStringLiteral("Chloë van den Berg"), QStringLiteral("Daan Visser")};
    BookletClass c;
    Project& p = c.project;
    const int pageCount = 4 * pupils;
    QByteArray pdf;
    // Without images the scan is a PDF of blank pages; with even one image, all its pages become
    // JPEG scans, so page sizes in bytes differ between the two.
    if (scanImages.isEmpty()) {
        pdf = blankPdf(pageCount, a4Points);
    } else {
        QImage blank(a4At150, QImage::Format_RGB32);
        blank.fill(QColor(248, 247, 243));
        QList<QImage> images;
        // A page without an entry in the map gets the off-white image, and keys from pageCount
        // upwards are ignored.
        for (int i = 0; i < pageCount; ++i)
            images.append(scanImages.value(i, blank));
        pdf = scannedPages(images, a4Points, 92);
    }
    QList<QList<qint64>> booklets;
    // Each sheet lists its four pages in order: pupil 1 gives {4, 5, 6, 7}. This grouping must
    // match the pages handed to the pupils below and the arithmetic in BookletClass::page.
    for (int i = 0; i < pupils; ++i)
        booklets.append({4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3});
    p.scans.append(ScanFile(QUuid::fromString(QStringLiteral("{0c10d000-0000-4000-8000-00000000b001}")),
                            QStringLiteral("toets-4b.pdf"), pdf, booklets, std::nullopt, std::nullopt));
    for (const auto& [label, points] : QList<std::pair<QString, qint64>>{{"1", 3}, {"2a", 4}, {"2b", 2}, {"3", 5}}) {
        Question q = question(label, points);
        // Question 3 goes on the second exercise page and the rest on the first. There 2b sits at
        // 0.6, while 1 and 2a share the same rectangle at 0.2.
        q.setReferenceRegions(QMap<qint64, QRectF>{{label == "3" ? 1 : 0, QRectF(0.1, label == "2b" ? 0.6 : 0.2, 0.8, 0.2)}},
                              InputKind::exercise);
        p.questions.append(q);
    }
    for (int i = 0; i < pupils; ++i) {
        // After four pupils the names repeat with the pupil's index appended, so pupil 4 is "Anouk
        // de Vries4". Names must stay distinct because the id below is derived from them.
        Student s = student(names[i % names.size()] + (i >= names.size() ? QString::number(i) : QString()));
        // A name-based id is the same in every run, like the scan's fixed id. The questions get
        // random ids from question().
        s.id = QUuid::createUuidV5(QUuid::fromString(QStringLiteral("{0c10d000-0000-4000-8000-00000000b002}")), s.name);
        QList<PageRef> own;
        for (int k = 0; k < 4; ++k)
            own.append(PageRef{p.scans.first().id, qint64(4 * i + k)});
        s.setPages(own);
        const auto frame = [](QMap<PageRef, QRectF> fragments) {
            return QuestionBoundaryOverride{.fragments = std::move(fragments)};
        };
        // Question 3 has one fragment on each of the last two pages, which makes it the case of an
        // answer that continues over a page break.
        s.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
            {"1", frame({{own[0], frameOf1}})},
            {"2a", frame({{own[1], frameOf2a}})},
            {"2b", frame({{own[1], frameOf2b}})},
            {"3", frame({{own[2], frameOf3a}, {own[3], frameOf3b}})},
        };
        p.students.append(s);
    }
    p.exercise = blankPdf(2, a4Points);
    p.solution = blankPdf(2, a4Points);
    return c;
}

// Malformed JSON in a file that opens does not give an empty project: parsing yields an empty
// object, so the pupils come back with no frames.
Project framedClassProject(const QString& folder)
{
    Project project = classProjectFromData(folder);
    QFile file(folder + QStringLiteral("/truth.json"));
    if (project.scans.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject truth = QJsonDocument::fromJson(file.readAll()).object();
    const QUuid scan = project.scans.first().id;
    // The truth file is ordered by page, but overrides belong to pupils, so bands are collected
    // here first. An answer on two pages ends up as two entries under one label.
    QHash<QString, QMap<QString, QMap<PageRef, QRectF>>> frames; // pupil -> label -> page -> band
    for (const QJsonValue& page : truth["scans"]["scans-a4.pdf"]["pages"].toArray()) {
        const PageRef ref{scan, page["page_index"].toInteger()};
        // The header the app's name pass records for a page with a printed name field.
        const QJsonArray field = page["name_field"].toArray();
        // A field that doesn't have exactly four numbers, including an absent one, leaves the page
        // without a header.
        if (field.size() == 4) {
            PageAnalysis analysis;
            analysis.examHeader = ExamPaperHeader{
                QRectF(field[0].toDouble(), field[1].toDouble(), field[2].toDouble(), field[3].toDouble()), std::nullopt,
                std::nullopt};
            project.ocr.insert(ref, analysis);
        }
        for (const QJsonValue& answer : page["answers"].toArray()) {
            const QJsonArray band = answer["band"].toArray();
            // An answer marked empty gets no frame, even when it has a band; cloudRoadClass relies
            // on such gaps when it looks for missing work.
            if (band.size() == 4 && !answer["empty"].toBool())
                frames[page["pupil"].toString()][answer["label"].toString()].insert(
                    ref, QRectF(band[0].toDouble(), band[1].toDouble(), band[2].toDouble(), band[3].toDouble()));
        }
    }
    for (Student& s : project.students) {
        QMap<QString, QuestionBoundaryOverride> overrides;
        const auto pupil = frames.value(s.name);
        for (auto it = pupil.cbegin(); it != pupil.cend(); ++it)
            overrides.insert(it.key(), QuestionBoundaryOverride{.fragments = *it});
        // This replaces whatever overrides the pupil had. A pupil unknown to the truth file gets a
        // map that is present but empty, unlike the absent value unlinkPupil leaves.
        s.questionBoundaryOverrides = overrides;
    }
    return project;
}

namespace {
// Returns the first match or null. The pointer goes into project.students, so it is valid only
// until that list is resized or reallocated.
Student* pupilNamed(Project& project, const QString& name)
{
    for (Student& s : project.students)
        if (s.name == name)
            return &s;
    return nullptr;
}
} // namespace

Project cloudRoadClass(const QString& folder)
{
    Project project = framedClassProject(folder);
    Student* chloe = pupilNamed(project, QString::fromUtf8("Chloë de Bruijn"));
    Student* sem = pupilNamed(project, QStringLiteral("Sem Bakker"));
    Student* eva = pupilNamed(project, QString::fromUtf8("Eva Öztürk"));
    // The page count is checked because the cross below goes on Eva's second page, pages[1].
    if (!chloe || !sem || !eva || eva->pages.size() < 2)
        return {};
    project.cloudTrialFixture = true;
    // Every question framed on the test and the worked solutions, as the truth file draws them.
    QFile file(folder + QStringLiteral("/truth.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject documents = QJsonDocument::fromJson(file.readAll()).object()["documents"].toObject();
    // The truth file keys regions by question number, and one question may have several regions,
    // possibly on different pages.
    for (Question& q : project.questions)
        for (const auto& [name, kind] : {std::pair{"toets.pdf", InputKind::exercise}, std::pair{"uitwerkingen.pdf", InputKind::solution}}) {
            QList<ReferenceFragment> parts;
            for (const QJsonValue& region : documents[QLatin1String(name)]["question_regions"][q.number].toArray()) {
                const QJsonArray r = region["rect"].toArray();
                parts.append({region["page"].toInteger(),
                              QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble())});
            }
            // Without regions the question keeps the reference parts it already had.
            if (!parts.isEmpty())
                q.setReferenceParts(parts, kind, Question::ReferenceFrameOrigin::manual);
        }
    // What a pupil did not attempt is marked as missing work in the link step.
    for (Student& s : project.students)
        for (const QString& number : s.notAttempted.value_or(QSet<QString>{}))
            if (!s.questionBoundaryOverrides || !s.questionBoundaryOverrides->contains(number)) {
                // Reached only for a question without a frame; one that is framed is not counted
                // as missing although it is listed as not attempted. The set is created on first
                // use, so other pupils keep an absent value.
                if (!s.missingWorkQuestions)
                    s.missingWorkQuestions.emplace();
                s.missingWorkQuestions->insert(number);
            }
    // These pupils keep their place in the class; only the named questions are reset.
    chloe->resetCorrection(QStringLiteral("4a"));
    chloe->resetCorrection(QStringLiteral("4b"));
    sem->resetCorrection(QStringLiteral("1"));
    ErrorMark cross = ErrorMark::create(QStringLiteral("6"), eva->pages[1], 0.5, 0.62);
    cross.kind = CorrectionMarkKind::deduction;
    cross.comment = QStringLiteral("Goed zo, Eva!");
    eva->marks.append(cross);
    eva->scores.insert(QStringLiteral("6"), 2);
    return project;
}

// An unknown name changes nothing. Corrections are reset by walking the project's questions, so
// the questions must still be there when this is called.
void unlinkPupil(Project& project, const QString& name)
{
    Student* pupil = pupilNamed(project, name);
    if (!pupil)
        return;
    for (const Question& q : project.questions)
        pupil->resetCorrection(q.number);
    pupil->questionBoundaryOverrides.reset();
    pupil->questionPages.clear();
    pupil->questionAnchors.reset();
}

// Passing no value clears the parts for both kinds, whereas cloudRoadClass skips the call when it
// has nothing to set.
void unframeReferences(Project& project)
{
    for (Question& q : project.questions)
        for (const InputKind kind : {InputKind::exercise, InputKind::solution})
            q.setReferenceParts(std::nullopt, kind, Question::ReferenceFrameOrigin::manual);
}

CloudAssessmentPayload::TextReader ScriptedTextReader::reader() const
{
    // The answer function is copied, so changing `lines` later doesn't affect a reader already
    // handed out. The counter is shared, so the test sees calls from all readers, and it outlives
    // this struct. Only the counting is atomic: `lines` must itself bear concurrent calls.
    return [lines = lines, calls = calls](const QImage& bitmap) {
        ++*calls;
        return lines(bitmap);
    };
}

} // namespace zv::test
