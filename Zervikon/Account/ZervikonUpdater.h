#pragma once
// The update controller; without the expected update settings there is none.
#include <QObject>
#include <QString>

namespace zv {

class ZervikonUpdater : public QObject {
    Q_OBJECT
public:
    explicit ZervikonUpdater(QObject* parent = nullptr);
    ~ZervikonUpdater() override;
    // The app's update controller wrapper while it exists.
    static ZervikonUpdater* current();
    // The wrapper holds an update controller (a build with update settings).
    bool isAvailable() const;
    // The controller's automatic-check setting; setting it does nothing without a controller.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    bool canCheckForUpdates() const;
    void checkForUpdates();
    // The help text of the update command.
    QString updateHelp() const;

Q_SIGNALS:
    void changed();
};

} // namespace zv
