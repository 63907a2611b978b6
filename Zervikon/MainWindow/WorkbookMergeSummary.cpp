/*
 * Reduces a workbook merge to a handful of plain values, then derives the sheet's Dutch texts from
 * those values alone, so the texts can be built from any summary without a merge at hand.
 */
#include "Zervikon/MainWindow/WorkbookMergeSummary.h"

#include "Zervikon/Workflow/WorkbookMerge.h"

#include <algorithm>
#include <limits>

namespace zv {

WorkbookMergeSummary WorkbookMergeSummary::of(const WorkbookMerge& merge)
{
    // The skipped count is clamped as a qint64 before it is narrowed: 3000000000 becomes
    // 2147483647, where a bare cast would give a negative int and the warning below would not
    // appear.
    return {.hasAdditions = merge.hasAdditions(),
            .duplicateNames = merge.duplicateNames(),
            .duplicateQuestions = merge.duplicateQuestions(),
            .skippedScoreCount = int(std::min<qint64>(merge.skippedScoreCount(), std::numeric_limits<int>::max()))};
}

WorkbookMergeConfirmationContent WorkbookMergeConfirmationContent::of(const WorkbookMergeSummary& merge)
{
    WorkbookMergeConfirmationContent c;
    c.title = QStringLiteral("Controleer de import");
    c.message = merge.hasAdditions
        ? QStringLiteral("Bestaande leerlingen, opgaven en correcties blijven behouden. Alleen nieuwe regels worden toegevoegd.")
        : QStringLiteral("Alle leerlingen en opgaven uit dit bestand staan al in het project.");
    if (!merge.duplicateNames.isEmpty())
        c.duplicateGroups.append({QStringLiteral("Leerlingen die al bestaan"), merge.duplicateNames.join(QStringLiteral(", "))});
    if (!merge.duplicateQuestions.isEmpty())
        c.duplicateGroups.append({QStringLiteral("Opgaven die al bestaan"), merge.duplicateQuestions.join(QStringLiteral(", "))});
    // The text names no number, so 1 and 500 skipped scores read the same; at 0 the warning stays
    // none.
    if (merge.skippedScoreCount >= 1)
        c.skippedWarning = QStringLiteral("Sommige scores overschrijden het puntenmaximum in dit project en worden overgeslagen.");
    c.offersContinue = merge.hasAdditions;
    return c;
}

} // namespace zv
