/*
 * Snapshots the project and student fields that placements are computed from, so that a memoised
 * result can be tested for reuse: of() copies the fields, and matches() later compares them with
 * the current project or student. A field that placements start to read must be added to the
 * struct, to of() and to matches(), or a result computed from old data would still match.
 */
#pragma once
// The fields memoised placements are computed from (see Model/SharedData.h).
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/SharedData.h"

#include <optional>

namespace zv::questionlayout {

// The project fields every placement of the project reads.
struct ProjectPlacementInputs {
    QList<Question> questions;
    QMap<PageRef, PageAnalysis> ocr;
    std::optional<QMap<PageRef, QSet<QString>>> suppressedStudentQuestionPages;

    static ProjectPlacementInputs of(const Project& p)
    {
        return {p.questions, p.ocr, p.suppressedStudentQuestionPages};
    }
    bool matches(const Project& p) const
    {
        return sameData(questions, p.questions) && sameData(ocr, p.ocr) &&
               sameData(suppressedStudentQuestionPages, p.suppressedStudentQuestionPages);
    }
};

// The student fields a placement reads.
struct StudentPlacementInputs {
    QMap<QString, PageRef> questionPages;
    std::optional<QMap<QString, QRectF>> questionAnchors;
    std::optional<QMap<QString, QuestionBoundaryOverride>> questionBoundaryOverrides;
    std::optional<QSet<QString>> notAttempted;
    std::optional<QSet<QString>> missingWorkQuestions;

    static StudentPlacementInputs of(const Student& s)
    {
        // Filled by position, so this order must follow the member order. The last two have the
        // same type, and swapping them would compile unnoticed.
        return {s.questionPages, s.questionAnchors, s.questionBoundaryOverrides, s.notAttempted, s.missingWorkQuestions};
    }
    bool matches(const Student& s) const
    {
        return sameData(questionPages, s.questionPages) && sameData(questionAnchors, s.questionAnchors) &&
               sameData(questionBoundaryOverrides, s.questionBoundaryOverrides) &&
               sameData(notAttempted, s.notAttempted) && sameData(missingWorkQuestions, s.missingWorkQuestions);
    }
};

} // namespace zv::questionlayout
