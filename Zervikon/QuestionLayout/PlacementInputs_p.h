#pragma once
// Memoisation of placements without a revision counter: a cache keeps shallow copies of the
// fields a placement reads. Any write to such a field detaches it from the copy, so "still shares
// its data with the copy" means "unchanged", and a kept copy can never be freed and its address
// reused while the entry lives.
#include "Zervikon/Model/Project.h"

#include <optional>

namespace zv::questionlayout {

template <class T> bool sameData(const QList<T>& a, const QList<T>& b) { return a.isSharedWith(b); }
template <class K, class V> bool sameData(const QMap<K, V>& a, const QMap<K, V>& b) { return a.isSharedWith(b); }
// QSet has no identity test; its equality starts with one.
template <class T> bool sameData(const QSet<T>& a, const QSet<T>& b) { return a == b; }
template <class T> bool sameData(const std::optional<T>& a, const std::optional<T>& b)
{
    return a.has_value() == b.has_value() && (!a || sameData(*a, *b));
}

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
