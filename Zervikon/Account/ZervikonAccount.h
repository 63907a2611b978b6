#pragma once
// The app's account: sign-in, the stored session and its verification.
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace zv {

class ZervikonAccount : public QObject {
    Q_OBJECT
public:
    explicit ZervikonAccount(QObject* parent = nullptr);

    std::optional<QString> accountEmail() const;
    bool hasStoredSession() const;
    // An account service is configured.
    bool isAvailable() const;
    // A sign-in, session refresh or sign-out runs.
    bool isBusy() const;
    bool isSignedIn() const;
    // A verified, unexpired session carries a school-service grant that permits its user now.
    bool hasSomtodayFeatureGrant() const;
    // The account page of the product server; empty when this build has none.
    static QUrl managementURL();

    void refreshSession(bool manualRetry);
    void signInFromMenu();
    void signOut();

Q_SIGNALS:
    void changed();
};

} // namespace zv
