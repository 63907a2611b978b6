// Times pasting 1,000 class-list lines into the entry sheet's model with the row check, and
// applying a renumbering of 40 questions to a graded class of 35, each beside a baseline measured
// in the same run.
#include "Timing.h"

#include "Zervikon/Lists/AssessmentListEditing.h"
#include "Zervikon/Lists/ManualAssessmentEntryModel.h"
#include "tests/support/PageAnalyses.h"

#include <QGuiApplication>
#include <cstdio>

using namespace zv;

namespace {

constexpr int pastedLines = 1000;
constexpr int studentCount = 35;
constexpr int questionCount = 40;
constexpr int runs = 31;

QString classText()
{
    const QStringList given{"Anouk", "Bram", "Cas", "Daan", "Eva", "Fenna", "Gijs", "Hanna", "Ilse", "Jan-Piet"};
    const QStringList family{"de Vries", "Jansen", "van den Berg", "Bakker", "Visser", "Smit", "Meijer", "de Boer"};
    QString text;
    for (int i = 0; i < pastedLines; ++i)
        text += QStringLiteral("  %1\t%2 %3\r\n").arg(given[i % given.size()], family[(i / 7) % family.size()]).arg(i / 80);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // new projects draw the built-in exam paper

    const QString text = classText();
    qsizetype issues = 0;
    const double paste = bench::median(runs, [&](int) {
        // A fresh model for each run, otherwise the rows of earlier pastes would pile up and every
        // run would check a longer list.
        ManualAssessmentEntryModel model(ManualAssessmentEntryKind::students, {}, {}, {}, {});
        model.setPastedText(text);
        model.insertPastedRows();
        issues = model.issues().size();
    });
    const double split = bench::median(runs, [&](int) {
        // The volatile count keeps the compiler from dropping the split as unused work.
        volatile qsizetype n = text.split(u'\n', Qt::SkipEmptyParts).size();
        (void)n;
    });

    const Project graded = test::placementClass(studentCount, questionCount, 2 * studentCount);
    QList<ManualAssessmentDraftRow> rows;
    // Each row keeps its question's id and takes only the number from the other end of the list:
    // index 0 gets that of 39, and 19 that of 20. This needs an even questionCount; with an odd
    // one the middle question would keep its own number.
    for (qsizetype i = 0; i < graded.questions.size(); ++i) {
        const Question& q = graded.questions[i];
        // Every number moves: the list is numbered backwards.
        rows.append(ManualAssessmentDraftRow(q.id, graded.questions[graded.questions.size() - 1 - i].number,
                                             QString::number(q.maxPoints), q.category));
    }
    qsizetype anchors = 0;
    const double renumber = bench::median(runs, [&](int) {
        // The graded project is const and the result is a new one, so every run renumbers the same
        // starting point.
        const Project out = AssessmentListEditing::applying(rows, {}, ManualAssessmentEntryKind::questions, graded, {}, false);
        anchors = 0;
        for (const Student& s : out.students)
            anchors += s.questionAnchors ? s.questionAnchors->size() : 0;
    });
    // Qt containers share their data until written to, so a bare copy would cost next to nothing.
    // Detaching each score table makes the baseline pay for a real copy.
    const double copy = bench::median(runs, [&](int) {
        Project out = graded;
        for (Student& s : out.students)
            s.scores.detach();
    });

    std::printf("Paste %d class-list lines into the entry model and check them (%lld issues): %.3f ms "
                "(baseline: splitting the text into lines %.3f ms)\n",
                pastedLines, qlonglong(issues), paste, split);
    std::printf("Renumber %d questions of a graded class of %d (%lld anchors after): %.3f ms "
                "(baseline: copying the project and detaching every score table %.3f ms)\n",
                questionCount, studentCount, qlonglong(anchors), renumber, copy);
    // These lines only report; the program returns 0 whether or not the limits are met.
    std::printf("target paste_and_check: %.3f <= 50 ms\n", paste);
    std::printf("target renumbering: %.3f <= 20 ms\n", renumber);
    return 0;
}
