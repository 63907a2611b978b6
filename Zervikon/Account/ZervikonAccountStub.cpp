// Stub until the account is built: no account service is configured in this build.
#include "Zervikon/Account/ZervikonAccount.h"

namespace zv {

ZervikonAccount::ZervikonAccount(QObject* parent) : QObject(parent) {}
std::optional<QString> ZervikonAccount::accountEmail() const { return std::nullopt; }
bool ZervikonAccount::hasStoredSession() const { return false; }
bool ZervikonAccount::isAvailable() const { return false; }
bool ZervikonAccount::isBusy() const { return false; }
bool ZervikonAccount::isSignedIn() const { return false; }
bool ZervikonAccount::hasSomtodayFeatureGrant() const { return false; }
QUrl ZervikonAccount::managementURL() { return {}; }
void ZervikonAccount::refreshSession(bool) {}
void ZervikonAccount::signInFromMenu() {}
void ZervikonAccount::signOut() {}

} // namespace zv
