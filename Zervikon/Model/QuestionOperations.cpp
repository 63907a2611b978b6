// Question labels, grading progress of a question and its frames on the reference PDFs.
#include "Zervikon/Model/QuestionRegions.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"

#include <QRegularExpression>

namespace zv {

namespace {

const QRegularExpression& numberingPattern()
{
    // The anchors \A and \z make the whole label match one of three forms: digit groups with at
    // most one letter or bis behind them ("3.1", "3a", "4(b)"), a letter with number groups
    // ("b.2"), or a Roman numeral with further groups ("iv-2.a"). Each piece of the numeral is
    // optional, so the lookahead for a numeral letter is what stops a bare "-2" from matching.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A(?:[0-9]+(?:[.-][0-9]+)*(?:[ \t.-]?(?:[a-z]|bis|\([a-z]\)))?|[a-z](?:[.-][0-9]+)*|)"
                       R"((?=[mdclxvi])m{0,3}(?:cm|cd|d?c{0,3})(?:xc|xl|l?x{0,3})(?:ix|iv|v?i{0,3}))"
                       R"((?:[.-](?:[0-9]+|[a-z]|bis))*)\z)"),
        QRegularExpression::CaseInsensitiveOption);
    static const bool valid = pattern.isValid() || (qFatal("question label pattern: %s", qPrintable(pattern.errorString())), false);
    Q_UNUSED(valid);
    return pattern;
}

// The fields of one reference kind; all null for a kind without a frame.
template <class Q> struct FrameOf {
    // Carries the constness of Q over to the pointed-to fields, so one frameOf serves both the
    // const getters and the setters.
    template <class T> using M = std::conditional_t<std::is_const_v<Q>, const T, T>;
    M<std::optional<qint64>>* page = nullptr;
    M<std::optional<QMap<qint64, QRectF>>>* regions = nullptr;
    M<std::optional<QList<ReferenceFragment>>>* parts = nullptr;
    M<std::optional<QSet<qint64>>>* suppressed = nullptr;
    M<std::optional<Question::ReferenceFrameOrigin>>* origin = nullptr;
    explicit operator bool() const { return page != nullptr; }
};

// The pointers lead into q itself: writing through them changes the question, and they must not
// outlive it. Either all five are set or none, so testing page alone is enough.
template <class Q> FrameOf<Q> frameOf(Q& q, InputKind kind)
{
    switch (kind) {
    case InputKind::exercise:
        return {&q.exercisePage, &q.exerciseRegions, &q.exerciseParts, &q.suppressedExercisePages, &q.exerciseFrameOrigin};
    case InputKind::solution:
        return {&q.solutionPage, &q.solutionRegions, &q.solutionParts, &q.suppressedSolutionPages, &q.solutionFrameOrigin};
    case InputKind::scan:
    case InputKind::workbook: break;
    }
    return {};
}

} // namespace

bool Question::isNumberingLabel(const QString& text)
{
    return !text.isEmpty() && numberingPattern().match(text).hasMatch();
}

QString Question::displayLabel(const QString& label)
{
    // A label that is no numbering comes back with its own spaces. " 3a " gives "Opgave 3a", while
    // "Opgave 3a" does not match and stays as it is.
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty() || !isNumberingLabel(trimmed))
        return label;
    return QStringLiteral("Opgave %1").arg(trimmed);
}

bool Question::isFullyGraded(const QList<Student>& students) const
{
    bool anyParticipant = false;
    for (const Student& s : students) {
        if (!s.requiresQuestionLinking())
            continue;
        anyParticipant = true;
        // Scores are looked up by question number, not by id, and an entry counts whatever its
        // value, so a score of 0 is graded.
        if (!s.isNotAttempted(number) && !s.scores.contains(number))
            return false;
    }
    // Without participants the answer is false, not true by default.
    return anyParticipant;
}

std::optional<qint64> Question::referencePage(InputKind kind) const
{
    const auto f = frameOf(*this, kind);
    return f ? *f.page : std::nullopt;
}

std::optional<QMap<qint64, QRectF>> Question::referenceRegions(InputKind kind) const
{
    const auto f = frameOf(*this, kind);
    if (!f)
        return std::nullopt;
    // Parts win over stored regions, and several on one page merge: parts at heights 0.1 to 0.3
    // and 0.6 to 0.8 of page 2 give one region from 0.1 to 0.8.
    if (*f.parts)
        return questionRegions(**f.parts);
    return *f.regions;
}

std::optional<QList<ReferenceFragment>> Question::referenceParts(InputKind kind) const
{
    const auto f = frameOf(*this, kind);
    return f ? *f.parts : std::nullopt;
}

std::optional<Question::ReferenceFrameOrigin> Question::referenceFrameOrigin(InputKind kind) const
{
    const auto f = frameOf(*this, kind);
    return f ? *f.origin : std::nullopt;
}

QSet<qint64> Question::suppressedReferencePages(InputKind kind) const
{
    const auto f = frameOf(*this, kind);
    return f ? f.suppressed->value_or(QSet<qint64>()) : QSet<qint64>();
}

QList<ReferenceFragment> Question::savedReferenceParts(InputKind kind, qint64 pageCount) const
{
    const auto f = frameOf(*this, kind);
    if (!f)
        return {};
    pageCount = std::max<qint64>(pageCount, 0);
    QList<ReferenceFragment> source;
    if (*f.parts) {
        source = **f.parts;
    } else if (*f.regions) {
        for (auto it = (*f.regions)->cbegin(); it != (*f.regions)->cend(); ++it)
            source.append(ReferenceFragment{it.key(), it.value()});
    }
    const QSet<qint64> suppressed = f.suppressed->value_or(QSet<qint64>());
    QList<ReferenceFragment> result;
    for (const auto& fragment : source) {
        // Page indices start at 0, so a count of 3 lets pages 0 to 2 through. The filter works on
        // a copy; the stored fragments stay as they are.
        if (fragment.page < 0 || fragment.page >= pageCount || suppressed.contains(fragment.page))
            continue;
        if (auto clipped = fragment.clippedToPage())
            result.append(*clipped);
    }
    return result;
}

void Question::setReferencePage(std::optional<qint64> page, InputKind kind)
{
    auto f = frameOf(*this, kind);
    if (!f)
        return;
    // The frame is dropped when the page is cleared or differs from the stored one; setting 4 over
    // 4 keeps it. Suppressed pages are not touched.
    if (!page || !*f.page || **f.page != *page) {
        f.regions->reset();
        f.parts->reset();
        f.origin->reset();
    }
    *f.page = page;
}

void Question::setReferenceRegions(const std::optional<QMap<qint64, QRectF>>& regions, InputKind kind)
{
    auto f = frameOf(*this, kind);
    if (!f)
        return;
    std::optional<QMap<qint64, QRectF>> outcome;
    if (regions) {
        QList<ReferenceFragment> kept;
        for (auto it = regions->cbegin(); it != regions->cend(); ++it) {
            if (it.key() < 0)
                continue;
            if (auto clipped = ReferenceFragment{it.key(), it.value()}.clippedToPage())
                kept.append(*clipped);
        }
        // If nothing survives, outcome stays absent instead of becoming an empty map, and the
        // origin is cleared with it.
        if (!kept.isEmpty())
            outcome = questionRegions(kept);
    }
    *f.regions = outcome;
    // referenceRegions and savedReferenceParts read parts first, so old parts would hide the
    // regions just stored.
    f.parts->reset();
    if (outcome)
        *f.origin = ReferenceFrameOrigin::manual;
    else
        f.origin->reset();
}

void Question::setReferenceParts(const std::optional<QList<ReferenceFragment>>& parts, InputKind kind,
                                 ReferenceFrameOrigin origin)
{
    auto f = frameOf(*this, kind);
    if (!f)
        return;
    std::optional<QList<ReferenceFragment>> outcome;
    if (parts) {
        QList<ReferenceFragment> kept;
        for (const auto& part : *parts) {
            if (part.page < 0)
                continue;
            if (auto clipped = part.clippedToPage())
                kept.append(*clipped);
        }
        if (!kept.isEmpty())
            outcome = std::move(kept);
    }
    *f.parts = outcome;
    // savedReferenceParts falls back to regions when parts are absent, so old regions left here
    // would come back once the parts are cleared.
    f.regions->reset();
    if (outcome)
        *f.origin = origin;
    else
        f.origin->reset();
}

} // namespace zv
