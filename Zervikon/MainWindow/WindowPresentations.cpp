/*
 * Derives from the window state the one modal presentation that is due, and builds the texts and
 * buttons of the alerts. current tests the fields in a fixed order and returns at the first that
 * is set, so later ones wait until the earlier are cleared. The state is only read here; clearing
 * a field is left to the caller.
 */
#include "Zervikon/MainWindow/WindowPresentations.h"

#include "Zervikon/Session/WorkflowReset.h"

namespace zv::WindowPresentations {

namespace {

using Role = WindowAlertButton::Role;

WindowPresentation sheetOf(WindowSheet sheet, QString identity)
{
    WindowPresentation p;
    p.kind = WindowPresentation::Kind::sheet;
    p.sheet = sheet;
    p.identity = std::move(identity);
    return p;
}

} // namespace

WindowAlert failureAlert(const QString& message)
{
    return {failureTitle(), message, {{QStringLiteral("OK"), Role::normal}}};
}

WindowAlert workflowResetAlert(WorkStep step)
{
    // Button order matters, because the presenter reports the index chosen: 0 is the destructive
    // button, 1 the cancel button. The booklet alert keeps the same order.
    return {WorkflowReset::resetWarningTitle(step), WorkflowReset::confirmationMessage(step),
            {{WorkflowReset::resetConfirmation(step), Role::destructive}, {QStringLiteral("Annuleer"), Role::cancel}}};
}

WindowAlert bookletRemovalAlert(const BookletToRemove& booklet)
{
    const bool one = booklet.sets.size() == 1;
    return {booklet.title(), bookletRemovalMessage(),
            {{one ? QStringLiteral("Verwijder set") : QStringLiteral("Verwijder sets"), Role::destructive},
             {QStringLiteral("Annuleer"), Role::cancel}}};
}

std::optional<WindowPresentation> current(const WindowState& s)
{
    if (s.manualAssessmentEntry)
        return sheetOf(WindowSheet::manualAssessmentEntry, QString::number(int(*s.manualAssessmentEntry)));
    // The order of this list decides, not the order of the requests: with a merge review and a
    // cloud selection both asked for, the merge review comes first.
    for (WindowSheet sheet : {WindowSheet::spreadsheetRangeReview, WindowSheet::spreadsheetMergeReview,
                              WindowSheet::cloudSelection, WindowSheet::cloudAssessmentRun})
        if (s.sheetRequests.contains(sheet))
            return sheetOf(sheet, s.sheetRequests.value(sheet));
    if (s.showsCloudLinkingReview)
        return sheetOf(WindowSheet::cloudLinkingReview, {});
    // Kept out of the loop above because the cloud linking review goes before it.
    if (s.sheetRequests.contains(WindowSheet::overprintOptions))
        return sheetOf(WindowSheet::overprintOptions, s.sheetRequests.value(WindowSheet::overprintOptions));
    if (s.failure) {
        WindowPresentation p;
        p.kind = WindowPresentation::Kind::failure;
        p.alert = failureAlert(*s.failure);
        // Storing the same message again gives an equal presentation; a different message gives
        // another identity.
        p.identity = *s.failure;
        return p;
    }
    if (s.workflowReset) {
        WindowPresentation p;
        p.kind = WindowPresentation::Kind::workflowReset;
        p.alert = workflowResetAlert(*s.workflowReset);
        p.identity = rawValueString(*s.workflowReset);
        return p;
    }
    if (s.bookletToRemove) {
        WindowPresentation p;
        p.kind = WindowPresentation::Kind::bookletRemoval;
        p.alert = bookletRemovalAlert(*s.bookletToRemove);
        p.identity = p.alert.title;
        return p;
    }
    return std::nullopt;
}

// Counts any requested sheet, whatever its place in the order. Failures and confirmations are
// alerts and do not count.
bool hasSheet(const WindowState& s)
{
    return s.manualAssessmentEntry || !s.sheetRequests.isEmpty() || s.showsCloudLinkingReview;
}

} // namespace zv::WindowPresentations
