#pragma once
// The steps of AssessmentListEditing::applying, open to the tests.
#include "Zervikon/Lists/AssessmentListEditing.h"

#include <QHash>
#include <QMap>

namespace zv::AssessmentListEditing::Internal {

// The rows of the kept items by source id, when the rows account for the current items exactly
// (each kept by one row or removed; no new row posing as an existing item). Throws staleList.
QHash<QUuid, ManualAssessmentDraftRow> edits(const QList<ManualAssessmentDraftRow>& rows,
                                             const QList<QUuid>& existingIDs, const QSet<QUuid>& removedIDs);

// The items in the order of the rows that name them; items no row names are left out.
template <class Item> QList<Item> inDraftOrder(const QList<Item>& items, const QList<ManualAssessmentDraftRow>& rows)
{
    QHash<QUuid, qsizetype> index;
    index.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        index.insert(items[i].id, i);
    QList<Item> ordered;
    ordered.reserve(items.size());
    for (const auto& row : rows)
        if (const auto it = index.constFind(row.id); it != index.cend())
            ordered.append(items[*it]);
    return ordered;
}

void applyStudents(const QList<ManualAssessmentDraftRow>& rows, const QSet<QUuid>& removedIDs, bool useDraftOrder,
                   Project& project);
void applyQuestions(const QList<ManualAssessmentDraftRow>& rows, const QSet<QUuid>& removedIDs, bool useDraftOrder,
                    Project& project);

// Moves every record kept under a question number to its new number: a number in `renames` takes
// its new number; otherwise a removed number, or one that a question of the new list bears, is
// dropped with its record; any other number stays.
void remapQuestions(Project& project, const QMap<QString, QString>& renames, const QSet<QString>& finalNumbers,
                    const QSet<QString>& removedNumbers);
// Before a renumbering: stores the position of a question label recognised on a pupil's linked
// page as the pupil's anchor for that question, where nothing else fixes the answer's place.
void preserveLegacyAnchors(Project& project, const QMap<QString, QString>& renames);

} // namespace zv::AssessmentListEditing::Internal
