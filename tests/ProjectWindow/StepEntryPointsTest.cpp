#include "Zervikon/ProjectWindow/StepEntryPoints.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(StepEntryPoints, RowsTheListEditorMayNotRemove)
{
    Project p = test::classProject({"Anouk", "Bram", "Cas"}, {"1", "2", "3"});
    p.students[0].generalComment = QString("Goed.");
    p.students[1].generalComment = QString();
    p.questions[1].exerciseParts = QList<ReferenceFragment>{ReferenceFragment{0, QRectF(0, 0.2, 1, 0.1)}};
    p.students[2].questionPages.insert("3", PageRef{QUuid::createUuid(), 0});
    EXPECT_EQ(StepEntryPoints::protectedAssessmentRows(p, ManualAssessmentEntryKind::students),
              (QSet<QUuid>{p.students[0].id}));
    EXPECT_EQ(StepEntryPoints::protectedAssessmentRows(p, ManualAssessmentEntryKind::questions),
              (QSet<QUuid>{p.questions[1].id, p.questions[2].id}));
}

TEST(StepEntryPoints, TheListEditorWaitsForImportsAndRuns)
{
    using K = ManualAssessmentEntryKind;
    WindowState s;
    EXPECT_EQ(StepEntryPoints::assessmentEditorUnavailableReason(s, K::students, std::nullopt), std::nullopt);
    EXPECT_EQ(StepEntryPoints::assessmentEditorUnavailableReason(s, K::students, ScanRecognitionScope::names),
              QString("Wacht tot de herkenning klaar is."));
    EXPECT_EQ(StepEntryPoints::assessmentEditorUnavailableReason(s, K::questions, ScanRecognitionScope::names), std::nullopt);
    EXPECT_EQ(StepEntryPoints::assessmentEditorUnavailableReason(s, K::questions, ScanRecognitionScope::questions),
              QString("Wacht tot de herkenning klaar is."));
    s.inspectingSpreadsheet = true;
    EXPECT_EQ(StepEntryPoints::assessmentEditorUnavailableReason(s, K::questions, std::nullopt),
              QString("Rond de huidige invoer of import eerst af."));
}

TEST(StepEntryPoints, TheMissingInputConfirmationListsWhatIsMissingInOrder)
{
    Project p = test::classProject();
    const auto confirmation = StepEntryPoints::missingInputConfirmation(p);
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->message, "Bestanden voor automatische herkenning ontbreken");
    EXPECT_EQ(confirmation->informativeText, QString::fromUtf8("• Correctiemodel\n• Toetsopgaven\n• Leerlingwerk\n\n"
                                                               "Doorgaan met de beschikbare bestanden?"));
    EXPECT_EQ(confirmation->proceed, "Ga door");
    p.exercise = QByteArray();
    p.scans.append(test::scanWithPages(1));
    EXPECT_EQ(StepEntryPoints::missingRecognitionInputs(p), QStringList{QString::fromUtf8("• Correctiemodel")});
    p.solution = QByteArray("%PDF");
    EXPECT_EQ(StepEntryPoints::missingInputConfirmation(p), std::nullopt);
}

} // namespace
} // namespace zv
