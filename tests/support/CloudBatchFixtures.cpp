/*
 * Builds a small class and the prepared cloud requests for grading or linking questions, with
 * generated pictures in place of page renderings. BatchClass holds a project whose question 1 is
 * linked to scan fragments; gradingRequest looks up such links to make its work images, while
 * linkingRequest makes one image per source. gradingItem and linkingItem wrap those requests as
 * batch items. Each image in a payload also has an entry in locations under its id, so the two
 * have to be filled together.
 */
#include "tests/support/CloudBatchFixtures.h"

#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QBuffer>
#include <QImage>

namespace zv::test {

using namespace CloudAssessmentPayload;

// Only question 1 is linked, which leaves question 2 without fragments of its own here.
BatchClass::BatchClass()
{
    ProjectBuilder b;
    const int scan = b.scan(4);
    b.question(QStringLiteral("1"), 3);
    b.question(QStringLiteral("2"), 4);
    b.student(QStringLiteral("Anna de Vries"), b.pages(scan, {0, 1}));
    b.student(QStringLiteral("Bram Jansen"), b.pages(scan, {2}));
    b.student(QStringLiteral("Cas Peeters"), b.pages(scan, {3}));
    project = b.project;
    project.exercise = blankPdf(2);
    project.solution = blankPdf(1);
    project.className = QStringLiteral("4b");
    link(anna(), QStringLiteral("1"), {{page(0), annaRegion()}});
    link(bram(), QStringLiteral("1"), {{page(2), bramRegion()}});
    link(cas(), QStringLiteral("1"), {{page(3), casRegion()}});
}

// An unknown number gives the first question instead of failing, so the project needs at least
// one.
const Question& BatchClass::question(const QString& number) const
{
    for (const Question& q : project.questions)
        if (q.number == number)
            return q;
    return project.questions.front();
}

// parts must hold at least one fragment: the first one's page becomes the question's page, while
// the override keeps them all. Linking the same number again replaces both.
void BatchClass::link(Student& student, const QString& number, const QList<ScanFragment>& parts)
{
    student.questionPages.insert(number, parts.front().page);
    if (!student.questionBoundaryOverrides)
        student.questionBoundaryOverrides.emplace();
    student.questionBoundaryOverrides->insert(number, QuestionBoundaryOverride{.parts = parts});
}

QByteArray batchPng(int shade)
{
    QImage image(8, 6, QImage::Format_Grayscale8);
    image.fill(shade % 256);
    image.setPixel(0, 0, qRgb(shade / 256, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

namespace {

Image pngImage(Role role, int shade, std::optional<QUuid> group = std::nullopt)
{
    Image image;
    image.id = QUuid::createUuid();
    image.role = role;
    image.data = batchPng(shade);
    // Width and height repeat the 8 x 6 size drawn in batchPng and have to change with it.
    image.width = 8;
    image.height = 6;
    image.groupID = group;
    return image;
}

} // namespace

Prepared gradingRequest(const Project& project, const Student& student, const QString& number, bool additive,
                        bool withSolution, bool review)
{
    Prepared p;
    p.payload.requestID = QUuid::createUuid();
    p.payload.kind = review ? Kind::reviewQuestion : Kind::gradeQuestion;
    qint64 maximum = 0;
    for (const Question& q : project.questions)
        if (q.number == number)
            maximum = q.maxPoints;
    // The payload carries the lower-case number and questionLabels leads back to the caller's
    // spelling: 2A is sent as 2a and maps to 2A. An unknown number gets a maximum of 0.
    p.payload.questions = {ExpectedQuestion{number.toLower(), maximum}};
    p.payload.additive = additive;
    p.questionLabels = {{number.toLower(), number}};
    if (review)
        p.payload.priorCorrection = PriorCorrection{student.awardedPoints(number), student.isNotAttempted(number)};

    // Pages follow the order of the project's groups, not that of the pupil's own list, and a page
    // in no group is left out.
    QList<PageRef> pages;
    for (const QList<PageRef>& group : ManualLinkingSets::groups(project))
        for (const PageRef& page : group)
            if (student.pages.contains(page))
                pages.append(page);
    const auto range = studentQuestionPlacement(project, student, pages).linkedRange(number);
    const QUuid group = QUuid::createUuid();
    int shade = 10;
    for (const ScanFragment& part : range ? range->parts : QList<ScanFragment>{}) {
        // All fragments of the question share one group id. The shade rises before use, giving 17,
        // 24, 31, so that their pictures differ. Without a linked range there are no work images.
        Image image = pngImage(Role::work, shade += 7, group);
        p.locations.insert(image.id, LocalImageLocation{Source::student(part.page), part.bounds, part.bounds});
        p.payload.pages.append(image);
    }
    if (withSolution) {
        Image image = pngImage(Role::solution, 200);
        p.locations.insert(image.id, LocalImageLocation{Source::solution(0), QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1)});
        p.payload.pages.append(image);
    }
    p.isSyntheticFixture = project.cloudTrialFixture.value_or(false);
    return p;
}

// secondCorrector also turns the request into a review that carries the prior correction; the
// solution image is included either way.
CloudBatchPreparedItem gradingItem(const Project& project, const Student& student, const QString& number,
                                   bool secondCorrector)
{
    Question question;
    for (const Question& q : project.questions)
        if (q.number == number)
            question = q;
    return CloudBatchPreparedItem(CloudBatchPreparedItem::Grading{student.id, question, secondCorrector},
                                  student.name + QStringLiteral(" · ") + number,
                                  gradingRequest(project, student, number, false, true, secondCorrector));
}

// Here the shade rises after use, so from 40 three sources get 40, 41 and 42. A source that is
// neither student nor exam becomes a solution image, and the images belong to no group.
Prepared linkingRequest(const QList<Source>& sources, int shade)
{
    Prepared p;
    p.payload.requestID = QUuid::createUuid();
    p.payload.kind = Kind::linkQuestions;
    for (const Source& source : sources) {
        const Role role = source.kind == Source::Kind::student ? Role::work
                          : source.kind == Source::Kind::exam  ? Role::exam
                                                               : Role::solution;
        Image image = pngImage(role, shade++);
        p.locations.insert(image.id, LocalImageLocation{source, QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1)});
        p.payload.pages.append(image);
    }
    return p;
}

CloudBatchPreparedItem linkingItem(const QList<Source>& sources, int shade)
{
    return CloudBatchPreparedItem(CloudBatchPreparedItem::Linking{}, QStringLiteral("Opgaven"),
                                  linkingRequest(sources, shade));
}

} // namespace zv::test
