#pragma once
// The state machine of one sign-in check: the grant check, the browser session in which the
// teacher signs in, and the end states (stopped before the teacher environment, blocked on an
// unknown route, unavailable, closed). Lives on the UI thread.
#include "Zervikon/SchoolService/SomtodayBrowserSession.h"

#include <QObject>
#include <QString>

#include <memory>

namespace zv {

class SomtodayFeatureAccess;

class SomtodayAuthenticationPilotModel : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Case { checking, signingIn, stopped, blocked, unavailable, closed };
        Case kind = Case::checking;
        // The refused origin with `blocked` (may be empty), the reason with `unavailable`.
        QString text;

        static State of(Case c, QString text = {}) { return {c, std::move(text)}; }
        friend bool operator==(const State&, const State&) = default;
    };

    SomtodayAuthenticationPilotModel(std::unique_ptr<SomtodayFeatureAccess> access,
                                     SomtodayBrowserSession::Factory makeSession, QObject* parent = nullptr);
    ~SomtodayAuthenticationPilotModel() override;

    const State& state() const { return state_; }
    SomtodayBrowserSession* browser() const { return browser_.get(); }
    SomtodayFeatureAccess& access() const { return *access_; }
    bool hasStarted() const { return started_; }

    // Starts the one check of this model's life; later calls do nothing.
    void start();
    // Ends the check in `state`; the session is dropped at once and closed afterwards.
    void stop(State state);
    // The window closes: the check is cancelled and its session closed.
    void close();

    static QString loadingFailedText();

Q_SIGNALS:
    void stateChanged();
    void browserChanged();

private:
    void setState(State state);
    void dropBrowser();
    void fail(const QString& fallback);

    State state_;
    std::unique_ptr<SomtodayFeatureAccess> access_;
    SomtodayBrowserSession::Factory makeSession_;
    std::shared_ptr<SomtodayBrowserSession> browser_;
    bool started_ = false;
    bool cancelled_ = false;
};

} // namespace zv
