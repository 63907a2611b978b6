#pragma once
// A saved class list or test question list of the list library.
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

enum class ManualAssessmentEntryKind { students, questions };
struct ManualAssessmentDraftRow;

struct SavedAssessmentList {
    struct Entry {
        QString value;
        std::optional<qint64> maximum;
        std::optional<QString> category;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    QUuid id;
    ManualAssessmentEntryKind kind = ManualAssessmentEntryKind::students;
    QString name;
    QString designation;
    QList<Entry> entries;

    // The same list (id and kind) with this name and designation and the rows as its entries.
    SavedAssessmentList updating(const QString& newName, const QString& newDesignation,
                                 const QList<ManualAssessmentDraftRow>& rows) const;
    friend bool operator==(const SavedAssessmentList&, const SavedAssessmentList&) = default;
};

} // namespace zv
