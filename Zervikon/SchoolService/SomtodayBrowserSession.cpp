/*
 * Holds the part of a session that does not depend on the web view: opening, closing once, and
 * passing navigation results to the owner's callbacks. Subclasses supply loading, teardown and
 * wiping.
 */
#include "Zervikon/SchoolService/SomtodayBrowserSession.h"

#include "Zervikon/Online/SomtodayTransferError.h"

namespace zv {

SomtodayBrowserSession::SomtodayBrowserSession(SomtodayBrowserConfiguration configuration, QObject* parent)
    : QObject(parent), configuration_(std::move(configuration))
{
}

void SomtodayBrowserSession::open()
{
    if (closed_ || !configuration_.allowsNavigation(configuration_.resultsURL) || !hasWebView())
        throw SomtodayTransferError(SomtodayTransferError::Case::unknownPage);
    load(configuration_.resultsURL);
}

QFuture<void> SomtodayBrowserSession::close()
{
    // A repeated call does not wait for a wipe that the first one may still be running.
    if (closed_)
        return QtFuture::makeReadyFuture();
    // Set before the teardown, so that decideNavigation() allows nothing while the views go away.
    // Wiping follows once they are gone.
    closed_ = true;
    tearDown();
    onPilotStopped = nullptr;
    onPilotLoadingFailed = nullptr;
    return wipe();
}

bool SomtodayBrowserSession::decideNavigation(const QUrl& url, bool isDownload)
{
    const SomtodayNavigationVerdict verdict =
        SomtodayNavigation::decide(configuration_, url, isDownload, closed_, visitedIdentityProvider_);
    if (verdict.pilotStop) {
        // The callback may close the session; call a copy.
        if (auto stopped = onPilotStopped)
            stopped(*verdict.pilotStop);
        return false;
    }
    // Never reset, so the stricter rule holds for the rest of the session.
    if (verdict.visitsIdentityProvider)
        visitedIdentityProvider_ = true;
    return verdict.allow;
}

namespace {

// A local static exists from its first use, whatever the initialisation order of other files.
SomtodayBrowserSession::Factory& testingFactory()
{
    static SomtodayBrowserSession::Factory factory;
    return factory;
}

} // namespace

void SomtodayBrowserSession::setFactoryForTesting(Factory factory) { testingFactory() = std::move(factory); }

const SomtodayBrowserSession::Factory& SomtodayBrowserSession::factoryForTesting() { return testingFactory(); }

void SomtodayBrowserSession::navigationFailed(bool cancelled)
{
    if (!configuration_.isAuthenticationPilot || cancelled)
        return;
    if (auto failed = onPilotLoadingFailed)
        failed();
}

} // namespace zv
