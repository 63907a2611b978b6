/*
 * Checks when the list editor may open and what the window asks before recognition starts with
 * files missing. Both answers are derived from plain values, a window state with an optional
 * active run or a project, and nullopt means nothing stands in the way.
 */
#include "Zervikon/ProjectWindow/StepEntryPoints.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(StepEntryPoints, TheListEditorWaitsForImportsAndRuns)
{
    using K = ManualAssessmentEntryKind;
    WindowState s;
    EXPECT_EQ(StepEntryPoints::assessmentEditorUnavailableReason(s, K::students, std::nullopt), std::nullopt);
    // A run blocks the editor of its own scope: a names run holds up students but leaves questions
    // free.
    EXPECT_EQ(StepEntryPoints::assessmentEditorUnavailableReason(s, K::students, ScanRecognitionScope::names),
              QString("Wacht tot de herkenning klaar is."));
    EXPECT_EQ(StepEntryPoints::assessmentEditorUnavailableReason(s, K::questions, ScanRecognitionScope::names), std::nullopt);
    EXPECT_EQ(StepEntryPoints::assessmentEditorUnavailableReason(s, K::questions, ScanRecognitionScope::questions),
              QString("Wacht tot de herkenning klaar is."));
    // No run is passed with this flag, so the reason can come from the import alone.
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
    // Empty bytes count as a supplied file: with the scan added, just the solution is still
    // listed.
    p.exercise = QByteArray();
    p.scans.append(test::scanWithPages(1));
    EXPECT_EQ(StepEntryPoints::missingRecognitionInputs(p), QStringList{QString::fromUtf8("• Correctiemodel")});
    p.solution = QByteArray("%PDF");
    EXPECT_EQ(StepEntryPoints::missingInputConfirmation(p), std::nullopt);
}

} // namespace
} // namespace zv
