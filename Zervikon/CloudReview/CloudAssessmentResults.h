#pragma once
// The writers of validated cloud replies into a project: link proposals from a linking reply,
// the grading draft of a grading reply and its application, and the second corrector's reviews.
// Each writer gets the project as it was when the request was prepared (`snapshot`) and the
// caller's copy as it is now (`current`), checks that everything the request was cut from is
// unchanged, and changes `current` only after every check passed; otherwise it throws
// CloudAssessmentError (projectChanged or invalidResponse) and `current` stays as it was.
// Called on the UI thread.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Cloud/CloudAssessmentResponse.h"
#include "Zervikon/CloudReview/CloudGradingDraft.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

namespace zv {
struct Project;

namespace CloudAssessmentResults {

// Linking: writes the reply's regions as cloud question bounds on the sent student pages of
// questions the students have neither linked nor corrected; the number of (student, question)
// pairs that received a rectangle.
int proposeLinks(const QList<CloudAssessmentResponse::Region>& regions,
                 const CloudAssessmentPayload::Prepared& prepared, const Project& snapshot, Project& current);

// Grading: the draft of one assessment, its strikes mapped to the student's scan pages. Throws
// needsReview for an unsure reply, invalidResponse for one outside the request or its limits.
CloudGradingDraft gradingDraft(const CloudAssessmentResponse::Assessment& assessment,
                               const CloudAssessmentPayload::Prepared& prepared, const QUuid& studentID,
                               const Question& question);

// Writes the teacher's approval of the draft: marks and score, or the not-attempted flag, and the
// remembered grading method. `defaultMethod` does not change the outcome.
void apply(const CloudGradingDraft::Approval& approval, const CloudGradingDraft& draft,
           const CloudAssessmentPayload::Prepared& prepared, const Project& snapshot, GradingMethod defaultMethod,
           Project& current);

// The crop-box sizes in points of the student pages the request shows; each scan opened once.
QMap<PageRef, QSizeF> pageSizes(const CloudAssessmentPayload::Prepared& prepared, const Project& project);

// The marks that carry an approval on paper: one per approved strike and a placed follow-through
// note at its strike.
QList<ErrorMark> paperMarks(const CloudGradingDraft::Approval& approval,
                            const CloudAssessmentPayload::Prepared& prepared, const QMap<PageRef, QSizeF>& pageSizes);

// The page's one current owner, unchanged since the snapshot with an unchanged scan; throws
// projectChanged.
Student unchangedOwner(const PageRef& page, const Project& snapshot, const Project& current);

// Second corrector: stores the review of the teacher's correction (and the second corrector's
// own grading, when the reply carries one) as the answer's open second correction, or removes it
// when the reviewer confirms.
void storeReview(const CloudAssessmentResponse::Review& review,
                 const std::optional<CloudAssessmentResponse::Assessment>& assessment,
                 const CloudAssessmentPayload::Prepared& prepared, const QUuid& studentID, const Question& question,
                 const Project& snapshot, Project& current);

// Accepts (applying the revision, when there is one) or dismisses the open second correction of
// the answer; false when there was none.
bool resolveReview(bool accept, const QUuid& studentID, const Question& question, Project& current);

// The fragments of the question's linked region on the student's pages in linking order; none
// when the question has no linked region there.
std::optional<QList<ScanFragment>> secondCorrectionParts(const Project& project, const Student& student,
                                                         const QString& number);

} // namespace CloudAssessmentResults
} // namespace zv
