/*
 * Projects are built in two ways: from a truth file with its scan, or in memory with frames at
 * fixed places. The remaining functions change a project in place, finding the pupil by index,
 * which must be valid, and the question by its number. A proposal or review is built from the
 * answer's linked parts, so frames have to be set before proposeScore or reviewAsNotAttempted is
 * called; without parts both return and leave the project without a new result.
 */
#include "tests/support/GradingStepFixtures.h"

#include "tests/support/ProjectBuilder.h"
#include "tests/support/QuestionStarts.h"

#include "Zervikon/CloudReview/CloudAssessmentResults.h"
#include "Zervikon/Model/AutomaticGradingProposal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zv::test {

Project klas4bForGrading(const QString& folder)
{
    Project p;
    QFile truthFile(folder + QStringLiteral("/truth.json"));
    QFile scanFile(folder + QStringLiteral("/scans-a4.pdf"));
    if (!truthFile.open(QIODevice::ReadOnly) || !scanFile.open(QIODevice::ReadOnly))
        return p;
    const QJsonObject truth = QJsonDocument::fromJson(truthFile.readAll()).object();
    // A name-based id is the same on every run, and so are the page references made from it.
    const ScanFile scan(QUuid::createUuidV5(QUuid(), QStringLiteral("klas-4b/scans-a4.pdf")),
                        QStringLiteral("scans-a4.pdf"), scanFile.readAll());
    p.scans.append(scan);
    p.className = truth["class"].toString();
    p.examTitle = truth["test"]["title"].toString();
    for (const QJsonValue& q : truth["test"]["questions"].toArray())
        p.questions.append(question(q["label"].toString(), q["max_points"].toInt(), q["category"].toString()));
    // The pages are gathered by pupil id first, because the truth file lists them per set and not
    // per pupil.
    QHash<QString, QList<PageRef>> pagesByPupil;
    for (const QJsonValue& set : truth["sets"].toArray()) {
        // Page indexes count within their own file, so those of another file would point at wrong
        // pages of this scan.
        if (set["file"].toString() != QLatin1String("scans-a4.pdf"))
            continue;
        for (const QJsonValue& index : set["pages"].toArray())
            pagesByPupil[set["pupil_id"].toString()].append(PageRef{scan.id, index.toInteger()});
    }
    for (const QJsonValue& pupil : truth["pupils"].toArray()) {
        // A pupil without a set in this scan still joins the class, with an empty page list.
        Student s = student(pupil["name"].toString(), pagesByPupil.value(pupil["id"].toString()));
        s.questionGradingMethods.emplace();
        s.questionGradingMethods->insert(QStringLiteral("3"), GradingMethod::additive);
        p.students.append(s);
    }
    return p;
}

void frameAnswersFromTruth(Project& project, const QString& folder, qsizetype pupil)
{
    // Answers are matched by the pupil's name, so two pupils of one name would both get the frames
    // of either.
    Student& s = project.students[pupil];
    if (s.pages.isEmpty())
        return;
    // The truth gives only a page index; the scan is taken from the pupil's first page, which
    // assumes that all the pupil's pages come from one scan.
    const QUuid scan = s.pages.first().scanID;
    for (const TruthAnswer& a : truthAnswers(folder + QStringLiteral("/truth.json"))) {
        if (a.pupil != s.name || a.pageIndex < 0 || a.band.isEmpty())
            continue;
        if (!s.questionBoundaryOverrides)
            s.questionBoundaryOverrides.emplace();
        // One fragment per answer; a later answer with the same label replaces the earlier frame.
        s.questionBoundaryOverrides->insert(
            a.label, QuestionBoundaryOverride{.fragments = QMap<PageRef, QRectF>{{PageRef{scan, a.pageIndex}, a.band}}});
    }
}

QMap<QString, FramedQuestion> framedQuestions()
{
    // Sheets count from 0 and rectangles are x, y, width, height as fractions of the sheet:
    // question "2" runs from 0.76 to 0.93 of the height of the first sheet.
    return {{QStringLiteral("1"), {0, QRectF(0.08, 0.05, 0.84, 0.18)}},
            {QStringLiteral("2"), {0, QRectF(0.08, 0.76, 0.84, 0.17)}},
            {QStringLiteral("3"), {1, QRectF(0.08, 0.52, 0.84, 0.2)}}};
}

Project framedPupil()
{
    ProjectBuilder b;
    const int scan = b.scan(2);
    const int pupil = b.student(QStringLiteral("Anouk de Vries"), b.pages(scan, {0, 1}));
    QMap<QString, QuestionBoundaryOverride> frames;
    const QMap<QString, FramedQuestion> framed = framedQuestions();
    // A QMap is walked in key order, so the questions are added as "1", "2", "3".
    for (auto it = framed.cbegin(); it != framed.cend(); ++it) {
        b.question(it.key(), 4);
        frames.insert(it.key(), QuestionBoundaryOverride{.fragments = QMap<PageRef, QRectF>{
                                                             {b.page(scan, it->sheet), it->frame}}});
    }
    b.project.students[pupil].questionBoundaryOverrides = frames;
    return b.project;
}

namespace {

// The pointer leads into the project's own list, so it holds only while the questions stay
// unchanged; null when no question has the number.
const Question* questionOf(const Project& project, const QString& number)
{
    for (const Question& q : project.questions)
        if (q.number == number)
            return &q;
    return nullptr;
}

} // namespace

void proposeScore(Project& project, qsizetype pupil, const QString& number, qint64 score, const QList<ErrorMark>& marks)
{
    Student& s = project.students[pupil];
    const Question* q = questionOf(project, number);
    const auto parts = CloudAssessmentResults::secondCorrectionParts(project, s, number);
    if (!q || !parts)
        return;
    AutomaticGradingProposal proposal;
    proposal.id = QUuid::createUuid();
    proposal.question = *q;
    proposal.style = project.gradingMethodFor(s, number, GradingMethod::deductive);
    proposal.parts = *parts;
    // Taken from the pupil as it stands at this call, so finish the grading the proposal should
    // rest on first.
    proposal.basis = AutomaticGradingProposal::basisOf(s, project, number);
    // Only scans that hold a part of the answer are hashed. Two parts on one scan still give one
    // entry, as the scan id is the key.
    for (const ScanFile& scan : project.scans)
        for (const ScanFragment& part : *parts)
            if (part.page.scanID == scan.id)
                proposal.scanHashes.insert(scan.id, *AutomaticGradingProposal::digest(scan.data()));
    proposal.exerciseHash = AutomaticGradingProposal::digest(project.exercise);
    proposal.solutionHash = AutomaticGradingProposal::digest(project.solution);
    proposal.revision.score = score;
    proposal.revision.marks = marks;
    if (!s.automaticGradingProposals)
        s.automaticGradingProposals.emplace();
    // Keyed by question number, so a second call for the same answer replaces the pending
    // proposal.
    s.automaticGradingProposals->insert(number, proposal);
}

void reviewAsNotAttempted(Project& project, qsizetype pupil, const QString& number)
{
    Student& s = project.students[pupil];
    const Question* q = questionOf(project, number);
    const auto parts = CloudAssessmentResults::secondCorrectionParts(project, s, number);
    const auto basis = s.secondCorrectionBasis(number);
    // The empty check guards the first() calls below, which need at least one part.
    if (!q || !parts || parts->isEmpty() || !basis)
        return;
    SecondCorrection review;
    review.basis = *basis;
    review.parts = *parts;
    review.maximum = q->maxPoints;
    const QRectF region = parts->first().bounds;
    // Centred across the first part and 0.02 below its top edge: a region with x 0.08, y 0.05 and
    // width 0.84 puts the explanation at (0.5, 0.07).
    review.explanation = ErrorMark::create(number, parts->first().page, region.center().x(), region.top() + 0.02);
    review.explanation.noteOnly = true;
    // The heading is made from the same revision values as the one stored next; change both
    // together, or the text no longer matches the review.
    review.explanation.comment = SecondCorrection::explanationHeading(SecondCorrection::Revision{0, true, {}}, q->maxPoints);
    review.revision = SecondCorrection::Revision{0, true, {}};
    if (!s.secondCorrections)
        s.secondCorrections.emplace();
    s.secondCorrections->insert(number, review);
}

} // namespace zv::test
