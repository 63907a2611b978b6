#pragma once
// The update controller; without the expected update settings there is none.
#include <QObject>
#include <QString>

namespace zv {

class ZervikonUpdater : public QObject {
    Q_OBJECT
public:
    explicit ZervikonUpdater(QObject* parent = nullptr);
    bool canCheckForUpdates() const;
    void checkForUpdates();
    // The help text of the update command.
    QString updateHelp() const;

Q_SIGNALS:
    void changed();
};

} // namespace zv
