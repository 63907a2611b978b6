// Request preparation on the shared class with the real text recognition: a graded pupil's pages
// go out as their lower halves only (the printed name field and the top half stay home), answers
// in the private top half are refused, and the crops are written to the test output to look at.
#include "Zervikon/Cloud/CloudRequestPreparation.h"
#include "Zervikon/Cloud/PersonalDataScreen.h"
#include "tests/support/Appearance.h"
#include "tests/support/PreparationFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace CloudAssessmentPayload;

const Student* pupilNamed(const Project& project, const QString& name)
{
    for (const Student& s : project.students)
        if (s.name == name)
            return &s;
    return nullptr;
}

void writeCrops(const Prepared& prepared, const QString& name)
{
    const QString folder = test::screenshotFolder() + QStringLiteral("/cloud-preparation");
    QDir().mkpath(folder);
    for (qsizetype i = 0; i < prepared.payload.pages.size(); ++i) {
        QFile file(QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(prepared.payload.pages[i].data);
    }
}

TEST(CloudClassPreparation, SendsAGradedPupilsWorkWithoutItsNameOrTopHalf)
{
    const Project project = test::framedClassProject(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    if (project.students.isEmpty())
        GTEST_SKIP() << "the class data is not there";
    const Student* chloe = pupilNamed(project, QString::fromUtf8("Chloë de Bruijn"));
    const Student* sem = pupilNamed(project, QStringLiteral("Sem Bakker"));
    ASSERT_TRUE(chloe && sem);
    ASSERT_EQ(chloe->pages.size(), 2);

    // Linking Chloë's two sheets: each carries the printed name field, so only its lower half goes.
    const Prepared linking = prepare(project, ScopeCase::Linking{QSet<PageRef>(chloe->pages.cbegin(), chloe->pages.cend())});
    writeCrops(linking, QStringLiteral("linking-chloe"));
    const PersonalDataScreen screen(project);
    int work = 0;
    for (const Image& image : linking.payload.pages) {
        const LocalImageLocation location = *linking.localLocation(image.id);
        if (image.role != Role::work)
            continue;
        ++work;
        EXPECT_EQ(location.crop, QRectF(0, 0.5, 1, 0.5)) << "the top half with the name field stays home";
        EXPECT_EQ(location.requestedCrop, QRectF(0, 0, 1, 1));
        EXPECT_EQ(QSize(int(image.width), int(image.height)), QSize(1131, 800));
        EXPECT_FALSE(screen.containsPersonalData(linking.localTextBoxes(image.id)));
    }
    EXPECT_EQ(work, 2);
    EXPECT_EQ(linking.payload.pages.size(), 2 + 2 + 2) << "two halves, the correction model's pages, the test's pages";

    // Her question 4a starts in the lower half of her second sheet: graded, and reviewed with her
    // teacher's score drawn over the crop.
    const GradeTarget fourA{chloe->id, QStringLiteral("4a"), GradingMethod::deductive};
    const Prepared grading = prepare(project, ScopeCase::Grading{fourA});
    writeCrops(grading, QStringLiteral("grading-chloe-4a"));
    const LocalImageLocation answer = *grading.localLocation(grading.payload.pages[0].id);
    EXPECT_TRUE(answer.source.kind == Source::Kind::student && chloe->pages.contains(answer.source.page));
    EXPECT_GE(answer.crop.top(), 0.5);
    EXPECT_EQ(grading.payload.pages[0].role, Role::work);
    const Prepared review = prepare(project, ScopeCase::Reviewing{fourA});
    writeCrops(review, QStringLiteral("review-chloe-4a"));
    EXPECT_EQ(review.payload.priorCorrection, (PriorCorrection{chloe->scores.value(QStringLiteral("4a")), false}));
    EXPECT_NE(review.payload.pages[0].data, grading.payload.pages[0].data) << "the score drawn over the crop";

    // Sem's question 1 lies under his name: refused.
    try {
        prepare(project, ScopeCase::Grading{GradeTarget{sem->id, QStringLiteral("1"), GradingMethod::deductive}});
        ADD_FAILURE() << "an answer in the private top half was prepared";
    } catch (const PreparationError& e) {
        EXPECT_EQ(e.errorCase(), PreparationError::Case::answerInPrivateArea);
    }
}

} // namespace
} // namespace zv
