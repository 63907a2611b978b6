#pragma once
// One row of a class list or question list being edited, the reading of pasted lines into rows
// and the row check of the entry sheet.
#include "Zervikon/Model/SavedAssessmentList.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

// The stored form of a list kind: {"students":{}} or {"questions":{}}.
QJsonValue encodeEntryKind(ManualAssessmentEntryKind kind);
// Reads the stored form; exactly one of the two members must be present, holding an object.
// Other members are ignored. None for anything else.
std::optional<ManualAssessmentEntryKind> decodeEntryKind(const QJsonValue& value);

struct ManualAssessmentDraftRow {
    // At most one per row, in this order of precedence.
    enum class Issue { missingName, missingNumber, invalidMaximum, duplicate };

    QUuid id;
    std::optional<QUuid> sourceID;
    QString value;
    QString maximumText;
    std::optional<QString> category;

    ManualAssessmentDraftRow() : id(QUuid::createUuid()) {}
    // `id` is the source id when one is given, else fresh. A category text that reads as an RTTI
    // category is stored in its canonical form ("t 1" -> "T1"); any other text as given.
    ManualAssessmentDraftRow(std::optional<QUuid> sourceID, QString value, QString maximumText = {},
                             std::optional<QString> category = std::nullopt);
    // A row for a saved-list entry: fresh id, no source, the maximum as decimal text.
    static ManualAssessmentDraftRow fromEntry(const SavedAssessmentList::Entry& entry);

    // The value with every run of white space collapsed to one space and none at the ends.
    QString label() const;
    // The maximum text read as a whole number of 0 or more ("+3", " 7 ", "-0"); none otherwise.
    std::optional<qint64> maximum() const;
    // The entry of a saved list: the label; for questions also maximum and category.
    SavedAssessmentList::Entry savedEntry(ManualAssessmentEntryKind kind) const;

    // The rows read from pasted text, one per non-blank line, in text order.
    static QList<ManualAssessmentDraftRow> pasted(const QString& text, ManualAssessmentEntryKind kind);
    // The comparison key: questions by folded label, students by the name fold.
    static QString comparisonKey(const QString& label, ManualAssessmentEntryKind kind);
    QString comparisonKey(ManualAssessmentEntryKind kind) const { return comparisonKey(label(), kind); }
    // The issues of `rows` by row id; duplicates the list had at opening (`existingRows`) and that
    // are unchanged are not marked.
    static QHash<QUuid, Issue> issues(const QList<ManualAssessmentDraftRow>& rows, ManualAssessmentEntryKind kind,
                                      const QList<ManualAssessmentDraftRow>& existingRows);
    // The Dutch message shown under a row.
    static QString message(Issue issue);

    friend bool operator==(const ManualAssessmentDraftRow&, const ManualAssessmentDraftRow&) = default;
};

} // namespace zv
