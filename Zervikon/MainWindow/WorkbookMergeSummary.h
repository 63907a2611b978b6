#pragma once
// What the merge confirmation sheet shows of a workbook merge, and its texts.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zv {

class WorkbookMerge;

// The part of a merge that the confirmation reads.
struct WorkbookMergeSummary {
    bool hasAdditions = false;      // it adds at least one student or question
    QStringList duplicateNames;     // imported names that already exist, as written
    QStringList duplicateQuestions; // imported question labels that already exist, as written
    int skippedScoreCount = 0;
    friend bool operator==(const WorkbookMergeSummary&, const WorkbookMergeSummary&) = default;

    static WorkbookMergeSummary of(const WorkbookMerge& merge);
};

struct WorkbookMergeConfirmationContent {
    struct Group {
        QString heading;
        QString entries; // joined by ", "
    };
    QString title;
    QString message;
    QList<Group> duplicateGroups;        // students first, then questions; empty lists left out
    std::optional<QString> skippedWarning;
    bool offersContinue = false;          // "Annuleer" and "Voeg nieuwe regels toe"; else only "OK"

    static WorkbookMergeConfirmationContent of(const WorkbookMergeSummary& merge);
};

} // namespace zv
