/*
 * Holds the choices made while a grading draft is reviewed and derives from them what the sheet
 * shows: score, comment texts, reasons for disabled controls. Nothing derived is stored, so each
 * query works from the current selection, edits and step text. Approval goes through approval(),
 * which hands the choices to the draft for validation; confirmDisabledReason() and confirm() both
 * rely on it. Once an approval has been stored, didApprove blocks another until a draft with a
 * different id replaces the whole state.
 */
#include "Zervikon/CloudSheets/CloudGradingReviewState.h"
#include "Zervikon/Model/DisplayNumbers.h"

#include <QLocale>

#include <limits>

namespace zv {

namespace {

bool hasValidFollowThrough(const CloudGradingDraft& d) { return d.followThrough && d.followThrough->hasValidPosition(); }

QString joinedSteps(const CloudGradingDraft& d)
{
    return d.followThrough ? d.followThrough->steps.join(QLatin1Char('\n')) : QString();
}

} // namespace

// The later initialisers read the member draft, as d has been moved from by then. This relies on
// draft being declared first in the struct.
CloudGradingReviewState::CloudGradingReviewState(CloudGradingDraft d)
    : draft(std::move(d)), selected(draft.initialStrikeIDs()), includesFollowThrough(hasValidFollowThrough(draft)),
      followThroughText(joinedSteps(draft))
{
}

void CloudGradingReviewState::showDraft(const CloudGradingDraft& next)
{
    // The same id means the same review, so the selection, edited comments and outcome survive an
    // update of the draft's content.
    if (next.id == draft.id) {
        draft = next;
        return;
    }
    const bool preview = showsPreview;
    *this = CloudGradingReviewState(next);
    showsPreview = preview;
}

QStringList CloudGradingReviewState::steps() const { return CloudDraftText::steps(followThroughText); }

bool CloudGradingReviewState::includesTriggerStrike() const
{
    if (!draft.followThrough)
        return false;
    // The trigger is the selected strike on the same page at exactly the follow-through's point.
    // Coordinates are compared one by one because QPointF's own == is approximate.
    for (const CloudGradingDraft::Strike& s : draft.strikes)
        if (selected.contains(s.id) && s.page == draft.followThrough->page &&
            s.point.x() == draft.followThrough->point.x() && s.point.y() == draft.followThrough->point.y())
            return true;
    return false;
}

std::optional<CloudGradingDraft::Approval> CloudGradingReviewState::approval() const
{
    // Deselecting the trigger strike drops the steps from the approval but leaves
    // includesFollowThrough and the text alone, so reselecting it brings them back.
    const bool withSteps = includesFollowThrough && includesTriggerStrike();
    return draft.approval(selected, comments, withSteps ? std::optional(steps()) : std::nullopt, notAttempted);
}

QString CloudGradingReviewState::scoreText() const
{
    if (!draft.isReviewable())
        return QStringLiteral("\u2013");
    const QLocale& locale = DisplayNumbers::locale();
    const qint64 n = selected.size();
    // With a maximum of 5 and two strikes selected, an additive draft gives 2/5 and a subtractive
    // one 3/5.
    const QString points = notAttempted ? QStringLiteral("N")
                                        : locale.toString(draft.isAdditive ? n : draft.maximum - n);
    return points + QLatin1Char('/') + locale.toString(draft.maximum);
}

void CloudGradingReviewState::setSelected(const QUuid& strike, bool on)
{
    if (on)
        selected.insert(strike);
    else
        selected.remove(strike);
}

std::optional<QString> CloudGradingReviewState::strikeDisabledReason(const CloudGradingDraft::Strike& strike) const
{
    if (!strike.hasValidPosition())
        return QStringLiteral("De locatie van dit correctieteken ontbreekt.");
    // Only unselected strikes are blocked at the maximum; a selected one must stay usable so that
    // it can be deselected.
    if (!selected.contains(strike.id) && selected.size() >= draft.maximum)
        return QStringLiteral("Het maximale aantal correctietekens is geselecteerd.");
    return std::nullopt;
}

QString CloudGradingReviewState::commentText(const CloudGradingDraft::Strike& strike) const
{
    // An edit counts even when it is empty, so clearing the field does not bring the proposed
    // comment back.
    const auto edited = comments.constFind(strike.id);
    return edited != comments.cend() ? *edited : strike.comment.value_or(QString());
}

bool CloudGradingReviewState::commentTooLong(const CloudGradingDraft::Strike& strike) const
{
    return CloudDraftText::characterCount(CloudDraftText::trimmed(commentText(strike))) >
           CloudGradingDraft::maximumCommentLength;
}

std::optional<QString> CloudGradingReviewState::followThroughDisabledReason() const
{
    if (!includesTriggerStrike())
        return QStringLiteral("Selecteer het correctieteken bij de doorrekening om deze op te nemen.");
    if (!hasValidFollowThrough(draft))
        return QStringLiteral("De locatie van de doorrekening ontbreekt.");
    return std::nullopt;
}

bool CloudGradingReviewState::showsStepsEditor() const
{
    return includesTriggerStrike() && hasValidFollowThrough(draft) && includesFollowThrough;
}

std::optional<QString> CloudGradingReviewState::confirmDisabledReason() const
{
    if (didApprove)
        return QStringLiteral("Deze correctie is al bevestigd.");
    if (!approval())
        return QStringLiteral("Controleer de voorgestelde correctie en opmerkingen.");
    return std::nullopt;
}

void CloudGradingReviewState::confirm(const std::function<bool(const CloudGradingDraft::Approval&)>& onApprove)
{
    const std::optional<CloudGradingDraft::Approval> a = approval();
    if (!a || didApprove)
        return;
    // An empty callback counts as a failure. After a failure didApprove stays false, so confirming
    // can be tried again, and a later success clears approvalFailed.
    didApprove = onApprove && onApprove(*a);
    approvalFailed = !didApprove;
}

QString CloudGradingReviewState::builtInPageLabel(const PageRef& page)
{
    // The largest qint64 is refused because the + 1 below would overflow; index 0 gives "Pagina
    // 1".
    if (page.pageIndex < 0 || page.pageIndex == std::numeric_limits<qint64>::max())
        return QStringLiteral("Onbekende pagina");
    return QStringLiteral("Pagina %1").arg(page.pageIndex + 1);
}

} // namespace zv
