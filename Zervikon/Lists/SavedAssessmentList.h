#pragma once
// A saved class list or test question list of the list library.
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

enum class ManualAssessmentEntryKind { students, questions };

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
    friend bool operator==(const SavedAssessmentList&, const SavedAssessmentList&) = default;
};

} // namespace zv
