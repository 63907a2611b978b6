#pragma once
// The school-service sign-in check window: one open instance for the app.
#include "Zervikon/SchoolService/SomtodayBrowserSession.h"

#include <QWidget>

#include <memory>

namespace zv {
class SomtodayAuthenticationPilotModel;
class SomtodayFeatureAccess;
class ZervikonAccount;

class SomtodayAuthenticationPilotWindow final : public QWidget {
    Q_OBJECT
public:
    // Shows the open window again, or creates it for `account`; then brings it to the front.
    static void show(ZervikonAccount& account);
    // As show(account), with the gate and the sessions given (tests).
    static void show(std::unique_ptr<SomtodayFeatureAccess> access, SomtodayBrowserSession::Factory makeSession);
    // The open window; none when no window is open.
    static SomtodayAuthenticationPilotWindow* current();

    SomtodayAuthenticationPilotModel& model() const { return *model_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SomtodayAuthenticationPilotWindow(std::unique_ptr<SomtodayFeatureAccess> access, SomtodayBrowserSession::Factory makeSession);

    SomtodayAuthenticationPilotModel* model_;
};

} // namespace zv
