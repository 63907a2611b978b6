#pragma once
// Applies an edited class list or question list to a project as one all-or-nothing change.
#include "Zervikon/Lists/ManualAssessmentDraftRow.h"
#include "Zervikon/Model/Project.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <stdexcept>

namespace zv::AssessmentListEditing {

class EditingError : public std::runtime_error {
public:
    enum class Case { maximumBelowExistingScore, staleList, invalidName, invalidQuestion, duplicateQuestion, maximumOverflow };
    // `number`: the question of maximumBelowExistingScore.
    explicit EditingError(Case kind, QString number = {});
    Case kind() const { return kind_; }
    const QString& number() const { return number_; }
    // The Dutch text shown in the alert.
    QString description() const;

private:
    Case kind_;
    QString number_;
};

// The project with the rows applied as its students or questions and the trimmed designation as
// its class name or test title (absent when empty). `removedIDs` are the existing items whose rows
// were deleted; with `useDraftOrder` the items take the rows' order. Throws EditingError; the
// project given is never changed.
Project applying(const QList<ManualAssessmentDraftRow>& rows, const QString& designation, ManualAssessmentEntryKind kind,
                 const Project& project, const QSet<QUuid>& removedIDs, bool useDraftOrder);

} // namespace zv::AssessmentListEditing
