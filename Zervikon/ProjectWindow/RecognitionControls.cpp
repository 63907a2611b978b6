/*
 * Works out what a sidebar's recognition row shows, and leads a local recognition past the offer
 * to download its model. A row takes its reason from the caller's cloud check or from the
 * project's own preconditions; availability, clicks and tint follow from that reason and from a
 * running recognition. The offer goes from question to download to action through callbacks. The
 * waiting action is marked by a token that is read and written through the window's callbacks.
 */
#include "Zervikon/ProjectWindow/RecognitionControls.h"

#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Model/Project.h"

namespace zv::RecognitionControls {

namespace {
// Questions exist and every linking sheet belongs to a student.
bool questionsCanBeRecognized(const LinkingValues& linking)
{
    // Equal counts mean that no sheet is left over: with 12 sheets and 11 assigned sets the answer
    // is no.
    const QList<QList<PageRef>> sheets = linking.sheets();
    const Project& project = linking.project();
    return !project.questions.isEmpty() && project.assignedSets(sheets).size() == sheets.size();
}
} // namespace

std::optional<QString> unavailableReason(const Project& project, ScanRecognitionScope scope)
{
    return unavailableReason(LinkingValues(project), scope);
}

std::optional<QString> unavailableReason(const LinkingValues& linking, ScanRecognitionScope scope)
{
    const Project& project = linking.project();
    // The first gap wins, so a project without pages, students and questions asks for student work
    // only.
    if (project.allPages().isEmpty())
        return QStringLiteral("Importeer leerlingwerk");
    if (project.students.isEmpty())
        return QStringLiteral("Voeg eerst leerlingen toe.");
    if (project.questions.isEmpty())
        return QStringLiteral("Voeg eerst opgaven toe.");
    // A names run gets past this check, because it may start while sheets are still unassigned.
    if (scope == ScanRecognitionScope::questions && !questionsCanBeRecognized(linking))
        return QStringLiteral("Koppel eerst alle sets aan een leerling.");
    return std::nullopt;
}

Row row(const Project& project, WorkStep step, ScanRecognitionScope scope, bool recognitionRuns,
        const std::function<std::optional<QString>()>& cloudReason)
{
    return row(LinkingValues(project), step, scope, recognitionRuns, cloudReason);
}

Row row(const LinkingValues& linking, WorkStep step, ScanRecognitionScope scope, bool recognitionRuns,
        const std::function<std::optional<QString>()>& cloudReason)
{
    Row r;
    // The same scope in another step is a local run and follows the local rules below.
    r.cloud = step == WorkStep::linking && scope == ScanRecognitionScope::questions;
    r.title = scope == ScanRecognitionScope::names ? QStringLiteral("Namen herkennen")
              : r.cloud                             ? QStringLiteral("Opgaven herkennen (cloud)")
                                                    : QStringLiteral("Opgaven herkennen");
    // A cloud row does not look at the project or at a running recognition for its reason. Without
    // a callback it has no reason and counts as available.
    if (r.cloud)
        r.reason = cloudReason ? cloudReason() : std::nullopt;
    else if (recognitionRuns)
        r.reason = QStringLiteral("Wacht tot de herkenning klaar is.");
    else
        r.reason = unavailableReason(linking, scope);
    r.available = !r.reason;
    // A cloud row that has a reason still takes clicks while nothing runs: available is false,
    // interactive true and the tint 0.1. A local row with a reason takes none.
    r.interactive = !recognitionRuns && (r.cloud || r.available);
    r.tintOpacity = !r.available ? 0.1 : scope == ScanRecognitionScope::names ? 0.7 : 0.94;
    return r;
}

void DownloadOffer::run(std::function<void()> action)
{
    if (window_.queued())
        return;
    if (services_.installed()) {
        action();
        return;
    }
    const ModelState state = services_.state();
    // No question is asked where there is no model to offer, or where the state already says
    // installed.
    if (state == ModelState::unavailable || state == ModelState::installed) {
        action();
        return;
    }
    const bool waiting = state == ModelState::downloading;
    // The callback holds copies instead of `this`, so the answer may come after the offer object
    // is gone.
    services_.ask(waiting, [services = services_, window = window_, waiting, action = std::move(action)](ModelChoice choice) {
        answered(services, window, waiting, choice, action);
    });
}

void DownloadOffer::answered(const Services& services, const Window& window, bool waiting, ModelChoice choice,
                             std::function<void()> action)
{
    switch (choice) {
    case ModelChoice::continueWithoutModel: action(); return;
    case ModelChoice::cancel: return;
    case ModelChoice::download: break;
    }
    // Another action may have started waiting while the question was open.
    if (window.queued())
        return;
    // When the question was asked during a download, that download is joined and no second one is
    // started.
    if (!waiting)
        services.startDownload();
    // The token is set before the wait begins, so a callback that comes at once already finds it.
    const QUuid token = QUuid::createUuid();
    window.setQueued(token);
    services.waitForDownload([services, window, token, action = std::move(action)](bool installed) {
        // A cleared or replaced token means this wait no longer counts, and its action is dropped.
        if (window.queued() != token)
            return;
        // The place is freed before the action runs, so the action itself can queue again.
        window.setQueued(std::nullopt);
        if (installed && !window.recognitionRuns()) {
            action();
            return;
        }
        if (services.state() == ModelState::failed)
            if (const auto message = services.failureMessage ? services.failureMessage() : std::nullopt; message && !message->isEmpty())
                window.reportFailure(*message);
    });
}

} // namespace zv::RecognitionControls
