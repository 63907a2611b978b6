#include "Zervikon/MainWindow/WorkbookMergeSummary.h"

namespace zv {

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
    if (merge.skippedScoreCount >= 1)
        c.skippedWarning = QStringLiteral("Sommige scores overschrijden het puntenmaximum in dit project en worden overgeslagen.");
    c.offersContinue = merge.hasAdditions;
    return c;
}

} // namespace zv
