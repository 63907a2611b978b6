// The general comments of a class without a model: the evidence, the proposal gate and the
// rule-based comment of 30 graded pupils of class 4B, and the question excerpts of its exercise
// and solution PDFs (text layer) with the saved frames and with the recognised headings, against
// reading every page's text layer of both PDFs in the same run.
//
//   feedback [CLASS_FOLDER]     (default: the shared class 4B)
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Feedback/StudentFeedbackEvidence.h"
#include "tests/support/ClassResults.h"
#include "bench/Timing.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace zv;

namespace {

// A file that cannot be opened gives the same empty array as an empty file; main tests for that
// before it measures.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The questions with the frames truth.json gives for `document` on `kind`.
void addFrames(QList<Question>& questions, const QJsonObject& regions, InputKind kind)
{
    // The regions are keyed by question number. A number without an entry gives an empty array,
    // and that question passes through unchanged.
    for (Question& q : questions) {
        QList<ReferenceFragment> parts;
        for (const QJsonValue& v : regions.value(q.number).toArray()) {
            const QJsonObject o = v.toObject();
            // Four numbers in the order x, y, width, height; Qt reads a missing one as 0.
            const QJsonArray r = o.value("rect").toArray();
            parts.append(ReferenceFragment{o.value("page").toInteger(),
                                           QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble())});
        }
        // Setting an empty list is avoided, so a question keeps the frames it already had for this
        // kind.
        if (!parts.isEmpty())
            q.setReferenceParts(parts, kind, Question::ReferenceFrameOrigin::manual);
    }
}

// Opens the document anew on each call, so the baseline includes parsing the PDF and not just
// walking its lines. A page that cannot be had is skipped and adds nothing to the count.
qsizetype textLayerCharacters(const QByteArray& data)
{
    qsizetype n = 0;
    const pdf::Document document = pdf::Document::open(data);
    for (int i = 0; i < document.pageCount(); ++i)
        if (const auto page = document.page(i))
            for (const pdf::TextLine& line : page->textLines())
                n += line.text().size();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin on construction.
    // Offscreen needs no display, and this replaces a value set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")) +
                           QLatin1Char('/');
    Project project = test::gradedClassFromTruth(folder + "truth.json");
    const QByteArray exercise = readFile(folder + "toets.pdf"), solution = readFile(folder + "uitwerkingen.pdf");
    // Also guards the filling below, where an empty class would mean a remainder by zero.
    if (project.students.isEmpty() || exercise.isEmpty() || solution.isEmpty()) {
        std::fprintf(stderr, "cannot read the class in %s\n", qPrintable(folder));
        return 1;
    }
    // 30 pupils: the class and the first six again under other names, every pupil with a page.
    const QList<Student> base = project.students;
    // The index wraps around the original class: with 24 pupils, i runs from 0 to 5 and copies the
    // first six. Copying from base keeps added pupils from being copied in turn, and a class of 30
    // or more gets no extras. The new id keeps a copy distinct from its source.
    for (qsizetype i = 0; project.students.size() < 30; ++i) {
        Student copy = base[i % base.size()];
        copy.id = QUuid::createUuid();
        copy.name = QStringLiteral("Extra%1 Leerling").arg(i);
        project.students.append(copy);
    }
    // The reference carries a fresh id that belongs to no scan in the project; it only makes the
    // list of pages non-empty.
    for (Student& s : project.students)
        s.pages = {PageRef{QUuid::createUuid(), 0}};

    // The file is read a second time as raw JSON for its question regions. An absent key yields an
    // empty object, with which addFrames changes nothing.
    const QJsonObject documents =
        QJsonDocument::fromJson(readFile(folder + "truth.json")).object().value("documents").toObject();
    // The frames go into a copy, so project.questions stays as loaded and can serve the
    // measurement with recognised headings. The two calls add to the same copy, each under its own
    // kind.
    QList<Question> framed = project.questions;
    addFrames(framed, documents.value("toets.pdf").toObject().value("question_regions").toObject(), InputKind::exercise);
    addFrames(framed, documents.value("uitwerkingen.pdf").toObject().value("question_regions").toObject(),
              InputKind::solution);
    const StudentFeedbackReferences withFrames{framed, exercise, solution};
    const StudentFeedbackReferences withHeadings{project.questions, exercise, solution};

    // Declared outside the lambda because the count of the last run is printed beside the time.
    qsizetype layerCharacters = 0;
    const double baseline = bench::median(9, [&](int) {
        layerCharacters = textLayerCharacters(exercise) + textLayerCharacters(solution);
    });
    FeedbackExcerpts framedExcerpts, headingExcerpts;
    // Has to run before the class is measured: the comments below take these excerpts as input,
    // and the cost of making them stays out of classMs.
    const double framesMs = bench::median(9, [&](int) { framedExcerpts = withFrames.excerpts(); });
    const double headingsMs = bench::median(9, [&](int) { headingExcerpts = withHeadings.excerpts(); });

    qsizetype comments = 0, characters = 0;
    const double classMs = bench::median(15, [&](int) {
        // Reset in each of the 15 runs; otherwise 30 comments would be reported as 450.
        comments = characters = 0;
        for (const Student& s : project.students) {
            // The gate comes first, so a pupil it turns down costs no evidence or text. Such a
            // pupil, like one without evidence, is left out of both counts, and the printed number
            // of comments can be below the number of pupils.
            if (!StudentFeedbackEvidence::canPropose(s, project.questions, true))
                continue;
            const std::optional<StudentFeedbackEvidence> evidence = StudentFeedbackEvidence::of(s, project.questions);
            if (!evidence)
                continue;
            const QString text = evidence->fallback(framedExcerpts);
            ++comments;
            characters += text.size();
        }
    });
    const StudentFeedbackEvidence first = *StudentFeedbackEvidence::of(project.students[0], project.questions);

    std::printf("class %s: %lld pupils, %lld questions\n", qPrintable(project.className.value_or(QString())),
                qlonglong(project.students.size()), qlonglong(project.questions.size()));
    std::printf("%-52s %10s  %s\n", "step", "ms", "result");
    std::printf("%-52s %10.2f  %lld comments, %lld characters\n", "evidence, gate and rule-based comment, 30 pupils",
                classMs, qlonglong(comments), qlonglong(characters));
    std::printf("%-52s %10.2f  %lld questions with excerpts\n", "excerpts of both PDFs, saved frames", framesMs,
                qlonglong(framedExcerpts.size()));
    std::printf("%-52s %10.2f  %lld questions with excerpts\n", "excerpts of both PDFs, recognised headings",
                headingsMs, qlonglong(headingExcerpts.size()));
    std::printf("%-52s %10.2f  %lld characters\n", "baseline: text layer of every page of both PDFs", baseline,
                qlonglong(layerCharacters));
    // value(0) gives a default question when the list is empty, where indexing would go out of
    // range. The excerpts are printed so that the recognised headings can be judged by eye.
    for (const QString& excerpt : headingExcerpts.value(project.questions.value(0).number))
        std::printf("excerpt of question %s: %s\n", qPrintable(project.questions.value(0).number), qPrintable(excerpt));
    std::printf("example (%s): %s\n", qPrintable(project.students[0].name), qPrintable(first.fallback(framedExcerpts)));
    // The targets are only printed; a time above its limit leaves the exit code at 0, so whoever
    // runs this has to compare the numbers.
    std::printf("target feedback_class_30: %.2f <= 50 ms\n", classMs);
    std::printf("target feedback_excerpts_frames: %.2f <= 200 ms\n", framesMs);
    std::printf("target feedback_excerpts_headings: %.2f <= 200 ms\n", headingsMs);
    return 0;
}
