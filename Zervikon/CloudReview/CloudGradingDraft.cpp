/*
 * Checks a grading proposal and turns the teacher's choices into an approval, on top of text
 * helpers that count and trim in Unicode terms. isReviewable is the gate for both initialStrikeIDs
 * and approval: it ensures that strike ids are unique, which the selection by id relies on.
 * approval then filters the strikes, cleans the comments and steps, and gives no result as soon as
 * one choice breaks a rule, so there is no partly valid approval. approvalAsProposed sends the
 * draft's own values down the same path.
 */
#include "Zervikon/CloudReview/CloudGradingDraft.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv {

namespace CloudDraftText {

namespace {

bool isLineBreak(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The tab is named separately because Unicode classes it as a control character, not as a space
// separator.
bool isSpace(char32_t c) { return c == 0x09 || QChar::category(c) == QChar::Separator_Space; }

// Works on whole code points, so a character stored as two UTF-16 units is not cut in half. Text
// made up of dropped characters alone comes back empty.
template <class Pred> QString trimmedBy(const QString& text, Pred drop)
{
    const QList<uint> ucs = text.toUcs4();
    qsizetype begin = 0, end = ucs.size();
    while (begin < end && drop(ucs[begin]))
        ++begin;
    while (end > begin && drop(ucs[end - 1]))
        --end;
    if (begin == 0 && end == ucs.size())
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData() + begin), end - begin);
}

} // namespace

qsizetype characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // Counts clusters, not UTF-16 units: an e followed by a combining accent is two units but one
    // character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString leftCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    // The count is tested first, so no boundary is searched once enough characters are seen. If
    // the text ends early, position is -1 and the return below uses the whole text instead.
    while (seen < count && (position = finder.toNextBoundary()) != -1)
        ++seen;
    return seen < count ? text : text.left(position);
}

QString trimmed(const QString& text)
{
    return trimmedBy(text, [](char32_t c) { return isSpace(c) || isLineBreak(c); });
}

bool hasLineBreak(const QString& text)
{
    for (const uint c : text.toUcs4())
        if (isLineBreak(c))
            return true;
    return false;
}

QStringList steps(const QString& text)
{
    QStringList result;
    QString piece;
    const auto flush = [&] {
        const QString t = trimmedBy(piece, isSpace);
        if (!t.isEmpty())
            result.append(t);
        piece.clear();
    };
    // A carriage return followed by a line feed counts as two breaks, but the empty piece between
    // them is dropped by flush, so such text still gives one step per line.
    for (const uint c : text.toUcs4()) {
        if (isLineBreak(c))
            flush();
        else
            piece.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
    }
    // The last line has no break after it and would be lost without this call.
    flush();
    return result;
}

} // namespace CloudDraftText

namespace {

bool validPosition(const PageRef& page, const QPointF& point)
{
    // Coordinates are fractions of the page, with both edges 0 and 1 included.
    const auto unit = [](double v) { return !std::isnan(v) && v >= 0 && v <= 1; };
    return page.pageIndex >= 0 && page.pageIndex < std::numeric_limits<qint64>::max() && unit(point.x()) &&
           unit(point.y());
}

} // namespace

bool CloudGradingDraft::Strike::hasValidPosition() const { return validPosition(page, point); }
bool CloudGradingDraft::FollowThrough::hasValidPosition() const { return validPosition(page, point); }

qint64 CloudGradingDraft::Approval::awardedPoints() const
{
    if (notAttempted)
        return 0;
    // With maximum 5 and two strikes an additive answer gets 2 points and a deductive one 3.
    return isAdditive ? strikes.size() : maximum - strikes.size();
}

bool CloudGradingDraft::isReviewable() const
{
    if (CloudDraftText::trimmed(questionNumber).isEmpty() || maximum < 0 || strikes.size() > maximumStrikes)
        return false;
    QSet<QUuid> ids;
    for (const Strike& s : strikes)
        ids.insert(s.id);
    // Two strikes sharing an id make the set smaller than the list, and the draft is refused.
    return ids.size() == strikes.size();
}

QSet<QUuid> CloudGradingDraft::initialStrikeIDs() const
{
    QSet<QUuid> ids;
    if (!isReviewable())
        return ids;
    for (const Strike& s : strikes) {
        // Strikes without a valid position take up no place: with maximum 2 and the second of
        // three strikes invalid, the first and third are chosen. A maximum of 0 selects none.
        if (ids.size() >= maximum)
            break;
        if (s.hasValidPosition())
            ids.insert(s.id);
    }
    return ids;
}

bool CloudGradingDraft::validSteps(const QStringList& steps)
{
    if (steps.isEmpty() || steps.size() > maximumFollowThroughSteps)
        return false;
    for (const QString& step : steps)
        if (CloudDraftText::characterCount(step) > maximumFollowThroughStepLength || CloudDraftText::hasLineBreak(step))
            return false;
    return true;
}

std::optional<CloudGradingDraft::Approval> CloudGradingDraft::approval(
    const QSet<QUuid>& selecting, const QHash<QUuid, QString>& comments,
    const std::optional<QStringList>& followThroughSteps, bool notAttempted) const
{
    if (!isReviewable())
        return std::nullopt;
    // The values follow the order in which Approval declares its fields; a field added or moved
    // there must be matched here.
    Approval a{id, studentID, questionNumber, maximum, {}, std::nullopt, false, isAdditive};
    // This path ignores the selection, comments and steps, so a not-attempted approval holds no
    // strikes.
    if (notAttempted) {
        if (!suggestsNotAttempted)
            return std::nullopt;
        a.notAttempted = true;
        return a;
    }
    if (selecting.size() > maximum)
        return std::nullopt;
    for (const Strike& s : strikes) {
        if (!selecting.contains(s.id))
            continue;
        if (!s.hasValidPosition())
            return std::nullopt;
        const auto edited = comments.constFind(s.id);
        // An edited comment wins even when it is empty, so clearing the text removes the proposed
        // comment.
        const QString text = CloudDraftText::trimmed(edited != comments.cend() ? *edited : s.comment.value_or(QString()));
        if (CloudDraftText::characterCount(text) > maximumCommentLength)
            return std::nullopt;
        Strike approved = s;
        approved.comment = text.isEmpty() ? std::nullopt : std::optional(text);
        a.strikes.append(approved);
    }
    // A selected id that is not in the draft matches no strike: two selected ids with one found
    // give 1 against 2, and no approval.
    if (a.strikes.size() != selecting.size())
        return std::nullopt;
    if (followThroughSteps) {
        QStringList cleaned;
        for (const QString& step : *followThroughSteps) {
            const QString t = CloudDraftText::trimmed(step);
            if (!t.isEmpty())
                cleaned.append(t);
        }
        if (!followThrough || !followThrough->hasValidPosition() || !validSteps(cleaned))
            return std::nullopt;
        // The follow-through needs an approved strike at exactly its position, since paperMarks
        // ties the note to that strike. Deselecting the strike while still passing steps therefore
        // gives no approval.
        const bool triggered = std::any_of(a.strikes.cbegin(), a.strikes.cend(), [&](const Strike& s) {
            return s.page == followThrough->page && s.point.x() == followThrough->point.x() &&
                   s.point.y() == followThrough->point.y();
        });
        if (!triggered)
            return std::nullopt;
        // The place comes from the draft; just the steps are the teacher's.
        a.followThrough = FollowThrough{followThrough->page, followThrough->point, cleaned};
    }
    return a;
}

std::optional<CloudGradingDraft::Approval> CloudGradingDraft::approvalAsProposed() const
{
    return approval(initialStrikeIDs(), {}, followThrough ? std::optional(followThrough->steps) : std::nullopt,
                    suggestsNotAttempted);
}

} // namespace zv
