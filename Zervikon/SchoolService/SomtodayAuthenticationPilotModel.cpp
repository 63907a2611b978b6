/*
 * Runs one sign-in attempt: it asks for a fresh access grant, creates a browser session, opens it
 * and turns the outcome into a state for listeners. Results arrive later through callbacks, which
 * hold a guarded pointer to the model because it may be gone by then. A stop reported by the
 * session and a close by the owner both set the final state first and then release the browser.
 * The started flag is never cleared here, so a model serves a single attempt.
 */
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotModel.h"

#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "Zervikon/Online/SomtodayTransferError.h"
#include "Zervikon/SchoolService/SomtodayFutures_p.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace zv {

namespace {

// Rethrows the stored exception to find its type. A null pointer, or an exception of an unknown
// type, falls through to the general text that access is unavailable.
QString descriptionOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SomtodayTransferError& e) {
        return e.errorDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return SomtodayTransferError(SomtodayTransferError::Case::accessUnavailable).errorDescription();
}

} // namespace

SomtodayAuthenticationPilotModel::SomtodayAuthenticationPilotModel(std::unique_ptr<SomtodayFeatureAccess> access,
                                                                   SomtodayBrowserSession::Factory makeSession,
                                                                   QObject* parent)
    : QObject(parent), access_(std::move(access)), makeSession_(std::move(makeSession))
{
}

SomtodayAuthenticationPilotModel::~SomtodayAuthenticationPilotModel()
{
    cancelled_ = true;
    dropBrowser();
}

QString SomtodayAuthenticationPilotModel::loadingFailedText()
{
    return QStringLiteral("De aanmeldpagina kon niet worden geladen. Sluit dit venster en probeer opnieuw.");
}

void SomtodayAuthenticationPilotModel::setState(State state)
{
    // An equal state sends no signal, so listeners hear only real changes.
    if (state == state_)
        return;
    state_ = std::move(state);
    Q_EMIT stateChanged();
}

void SomtodayAuthenticationPilotModel::fail(const QString& fallback)
{
    // A reason given by the access object goes before the caller's text, which is used only when
    // there is none.
    setState(State::of(State::Case::unavailable, access_->disabledReason().value_or(fallback)));
}

void SomtodayAuthenticationPilotModel::start()
{
    if (started_)
        return;
    started_ = true;
    const QPointer<SomtodayAuthenticationPilotModel> self(this);
    somtoday::whenFinished(access_->requireFresh(), this,
                           [self](std::optional<SomtodayAccessGrant> grant, std::exception_ptr error) {
        // The answer may come after close() or after the model is destroyed; a late grant must not
        // open a browser.
        if (!self || self->cancelled_)
            return;
        if (!grant) {
            self->fail(descriptionOf(error));
            return;
        }
        // An empty factory gives null and so ends in the same failure as a factory that returns no
        // session.
        std::shared_ptr<SomtodayBrowserSession> session =
            self->makeSession_ ? self->makeSession_(SomtodayBrowserConfiguration::kzwAuthenticationPilot()) : nullptr;
        if (!session) {
            self->fail(descriptionOf(std::make_exception_ptr(SomtodayTransferError(SomtodayTransferError::Case::unknownPage))));
            return;
        }
        // Both handlers are set before open(), so a result during opening is not missed. Decisions
        // of other kinds leave the state as it is.
        session->onPilotStopped = [self](SomtodayBrowserSession::Decision decision) {
            if (!self)
                return;
            if (decision.kind == SomtodayBrowserSession::Decision::Case::stopBeforeResults)
                self->stop(State::of(State::Case::stopped));
            else if (decision.kind == SomtodayBrowserSession::Decision::Case::blockedOrigin)
                self->stop(State::of(State::Case::blocked, decision.origin));
        };
        session->onPilotLoadingFailed = [self] {
            if (self)
                self->stop(State::of(State::Case::unavailable, loadingFailedText()));
        };
        // The browser is stored and announced before the state becomes signingIn, so a listener to
        // that state already finds it.
        self->browser_ = std::move(session);
        Q_EMIT self->browserChanged();
        self->setState(State::of(State::Case::signingIn));
        try {
            self->browser_->open();
        } catch (...) {
            if (self && !self->cancelled_)
                self->fail(descriptionOf(std::current_exception()));
        }
    });
}

void SomtodayAuthenticationPilotModel::dropBrowser()
{
    if (!browser_)
        return;
    // Empties browser_ before the signal, so listeners see no browser and a nested call returns at
    // the check above. The local pointer keeps the session alive, which matters because stop() can
    // run inside one of the session's own callbacks.
    std::shared_ptr<SomtodayBrowserSession> session = std::move(browser_);
    browser_.reset();
    Q_EMIT browserChanged();
    // Closed afterwards on the UI thread; the session lives until its data is wiped.
    QTimer::singleShot(0, QCoreApplication::instance(), [session] {
        // The application is the context, not the model, since the destructor also comes through
        // here. The callback's copy of the pointer holds the session until closing finishes, and
        // an error from closing is dropped.
        somtoday::whenFinishedVoid(session->close(), QCoreApplication::instance(), [session](std::exception_ptr) {});
    });
}

void SomtodayAuthenticationPilotModel::stop(State state)
{
    setState(std::move(state));
    dropBrowser();
}

void SomtodayAuthenticationPilotModel::close()
{
    // Set first, so a grant still under way is ignored; setting started_ as well makes a later
    // start() do nothing.
    cancelled_ = true;
    started_ = true;
    setState(State::of(State::Case::closed));
    dropBrowser();
}

} // namespace zv
