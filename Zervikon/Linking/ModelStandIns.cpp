#include "Zervikon/Linking/ModelStandIns.h"

#include <cmath>

namespace zv::standin {

// Same rule as the project operations; replace with the member once available.
QList<PageRef> scanPages(const ScanFile& scan)
{
    QList<PageRef> pages;
    pages.reserve(qsizetype(scan.pageCount()));
    for (qint64 i = 0; i < scan.pageCount(); ++i)
        if (!scan.removedPageIndices || !scan.removedPageIndices->contains(i))
            pages.append(PageRef{scan.id, i});
    return pages;
}

// Same rule as the project operations; replace with the member once available.
QList<PageRef> allPages(const Project& project)
{
    QList<PageRef> pages;
    for (const ScanFile& scan : project.scans)
        pages += scanPages(scan);
    return pages;
}

// Same rule as the project operations; replace with the member once available.
void setPages(Student& student, QList<PageRef> pages)
{
    student.pages = std::move(pages);
    if (!student.pages.isEmpty())
        student.assignmentStatus.reset();
}

// Same rule as the project operations; replace with the member once available.
QList<ErrorMark> paperMarks(const Student& student)
{
    QList<ErrorMark> marks = student.marks;
    if (student.followThroughNotes)
        marks += *student.followThroughNotes;
    if (student.questionNotes)
        marks += *student.questionNotes;
    return marks;
}

// Same rule as the project operations; replace with the member once available.
std::optional<qint64> awardedPoints(const Student& student, const QString& question)
{
    if (student.notAttempted && student.notAttempted->contains(question))
        return 0;
    if (auto it = student.scores.constFind(question); it != student.scores.constEnd())
        return *it;
    return std::nullopt;
}

// Same rule as the project operations; replace with the member once available.
bool isMissingWork(const Student& student, const QString& question)
{
    return student.missingWorkQuestions && student.missingWorkQuestions->contains(question) && student.notAttempted &&
           student.notAttempted->contains(question);
}

namespace {
void removeQuestionMarks(std::optional<QList<ErrorMark>>& list, const QString& question)
{
    if (list)
        list->removeIf([&](const ErrorMark& m) { return m.questionID == question; });
}
} // namespace

// Same rule as the project operations; replace with the member once available.
void resetCorrection(Student& student, const QString& question)
{
    student.scores.remove(question);
    if (student.notAttempted)
        student.notAttempted->remove(question);
    if (student.missingWorkQuestions)
        student.missingWorkQuestions->remove(question);
    student.marks.removeIf([&](const ErrorMark& m) { return m.questionID == question; });
    removeQuestionMarks(student.followThroughNotes, question);
    removeQuestionMarks(student.questionNotes, question);
    student.recordCurlRemoval(question);
    if (student.scorePlacements)
        student.scorePlacements->remove(question);
    if (student.scoreComments)
        student.scoreComments->remove(question);
    if (student.secondCorrections)
        student.secondCorrections->remove(question);
    if (student.automaticGradingProposals)
        student.automaticGradingProposals->remove(question);
}

// Same rule as the project operations; replace with the member once available.
void clearMissingWorkIfUnassigned(Student& student)
{
    if (!student.pages.isEmpty())
        return;
    const QSet<QString> missing = student.missingWorkQuestions.value_or(QSet<QString>());
    for (const QString& q : missing)
        if (student.missingWorkQuestions && student.missingWorkQuestions->contains(q) && student.notAttempted &&
            student.notAttempted->contains(q))
            resetCorrection(student, q);
}

// Same rule as the project operations; replace with the member once available.
std::optional<QuestionBoundaryOverride> retainingPages(const QuestionBoundaryOverride& override,
                                                       const QSet<PageRef>& pages)
{
    QuestionBoundaryOverride out;
    if (override.parts) {
        QList<ScanFragment> kept;
        for (const ScanFragment& part : *override.parts)
            if (pages.contains(part.page))
                kept.append(part);
        if (kept.isEmpty())
            return std::nullopt;
        out.parts = kept;
        return out;
    }
    if (override.start && pages.contains(override.start->page))
        out.start = override.start;
    if (override.end && pages.contains(override.end->page))
        out.end = override.end;
    if (override.sides) {
        QMap<PageRef, QuestionSideBounds> sides;
        for (auto it = override.sides->cbegin(); it != override.sides->cend(); ++it)
            if (pages.contains(it.key()))
                sides.insert(it.key(), it.value());
        out.sides = sides;
    }
    if (override.fragments) {
        QMap<PageRef, QRectF> fragments;
        for (auto it = override.fragments->cbegin(); it != override.fragments->cend(); ++it)
            if (pages.contains(it.key()))
                fragments.insert(it.key(), it.value());
        out.fragments = fragments;
    }
    const bool sidesEmpty = !out.sides || out.sides->isEmpty();
    const bool fragmentsEmpty = !out.fragments || out.fragments->isEmpty();
    if (!out.start && !out.end && sidesEmpty && fragmentsEmpty)
        return std::nullopt;
    return out;
}

namespace {

bool hasFrame(InputKind kind) { return kind == InputKind::exercise || kind == InputKind::solution; }

// A rectangle clipped to the unit page; empty when nothing usable is left.
std::optional<QRectF> clippedToPage(const QRectF& r)
{
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()) ||
        r.width() <= 0 || r.height() <= 0)
        return std::nullopt;
    const QRectF clipped = r.intersected(QRectF(0, 0, 1, 1));
    if (clipped.isEmpty())
        return std::nullopt;
    return clipped;
}

} // namespace

// Same rule as the project operations; replace with the member once available.
std::optional<qint64> referencePage(const Question& q, InputKind kind)
{
    if (kind == InputKind::exercise)
        return q.exercisePage;
    if (kind == InputKind::solution)
        return q.solutionPage;
    return std::nullopt;
}

// Same rule as the project operations; replace with the member once available.
std::optional<QList<ReferenceFragment>> referenceParts(const Question& q, InputKind kind)
{
    if (kind == InputKind::exercise)
        return q.exerciseParts;
    if (kind == InputKind::solution)
        return q.solutionParts;
    return std::nullopt;
}

// Same rule as the project operations; replace with the member once available.
std::optional<QMap<qint64, QRectF>> referenceRegions(const Question& q, InputKind kind)
{
    if (!hasFrame(kind))
        return std::nullopt;
    if (const auto parts = referenceParts(q, kind)) {
        QMap<qint64, QRectF> regions;
        for (const ReferenceFragment& part : *parts) {
            auto it = regions.find(part.page);
            if (it == regions.end())
                regions.insert(part.page, part.bounds);
            else
                *it = it->united(part.bounds);
        }
        return regions;
    }
    return kind == InputKind::exercise ? q.exerciseRegions : q.solutionRegions;
}

// Same rule as the project operations; replace with the member once available.
std::optional<QSet<qint64>>* suppressedReferencePages(Question& q, InputKind kind)
{
    if (kind == InputKind::exercise)
        return &q.suppressedExercisePages;
    if (kind == InputKind::solution)
        return &q.suppressedSolutionPages;
    return nullptr;
}

// Same rule as the project operations; replace with the member once available.
void setReferenceRegions(Question& q, const std::optional<QMap<qint64, QRectF>>& regions, InputKind kind)
{
    if (!hasFrame(kind))
        return;
    std::optional<QMap<qint64, QRectF>> stored;
    if (regions) {
        QMap<qint64, QRectF> kept;
        for (auto it = regions->cbegin(); it != regions->cend(); ++it) {
            if (it.key() < 0)
                continue;
            if (const auto r = clippedToPage(it.value())) {
                auto existing = kept.find(it.key());
                if (existing == kept.end())
                    kept.insert(it.key(), *r);
                else
                    *existing = existing->united(*r);
            }
        }
        if (!kept.isEmpty())
            stored = kept;
    }
    const std::optional<Question::ReferenceFrameOrigin> origin =
        stored ? std::optional(Question::ReferenceFrameOrigin::manual) : std::nullopt;
    if (kind == InputKind::exercise) {
        q.exerciseRegions = stored;
        q.exerciseParts.reset();
        q.exerciseFrameOrigin = origin;
    } else {
        q.solutionRegions = stored;
        q.solutionParts.reset();
        q.solutionFrameOrigin = origin;
    }
}

// Same rule as the project operations; replace with the member once available.
void setReferenceParts(Question& q, const std::optional<QList<ReferenceFragment>>& parts, InputKind kind,
                       Question::ReferenceFrameOrigin origin)
{
    if (!hasFrame(kind))
        return;
    std::optional<QList<ReferenceFragment>> stored;
    if (parts) {
        QList<ReferenceFragment> kept;
        for (const ReferenceFragment& part : *parts) {
            if (part.page < 0)
                continue;
            if (const auto r = clippedToPage(part.bounds))
                kept.append(ReferenceFragment{part.page, *r});
        }
        if (!kept.isEmpty())
            stored = kept;
    }
    const std::optional<Question::ReferenceFrameOrigin> storedOrigin = stored ? std::optional(origin) : std::nullopt;
    if (kind == InputKind::exercise) {
        q.exerciseParts = stored;
        q.exerciseRegions.reset();
        q.exerciseFrameOrigin = storedOrigin;
    } else {
        q.solutionParts = stored;
        q.solutionRegions.reset();
        q.solutionFrameOrigin = storedOrigin;
    }
}

// Same rule as the project operations; replace with the member once available.
void setReferencePage(Question& q, std::optional<qint64> page, InputKind kind)
{
    if (!hasFrame(kind))
        return;
    const auto current = referencePage(q, kind);
    if (!page || !current || *current != *page)
        setReferenceRegions(q, std::nullopt, kind);
    if (kind == InputKind::exercise)
        q.exercisePage = page;
    else
        q.solutionPage = page;
}

} // namespace zv::standin
