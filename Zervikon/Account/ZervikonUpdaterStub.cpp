// Stub until the updater is built: this build carries no update settings, so there is no
// update controller.
#include "Zervikon/Account/ZervikonUpdater.h"

#include <QPointer>

namespace zv {

namespace {
QPointer<ZervikonUpdater>& currentUpdater()
{
    static QPointer<ZervikonUpdater> updater;
    return updater;
}
} // namespace

ZervikonUpdater::ZervikonUpdater(QObject* parent) : QObject(parent) { currentUpdater() = this; }
ZervikonUpdater::~ZervikonUpdater()
{
    if (currentUpdater() == this)
        currentUpdater() = nullptr;
}
ZervikonUpdater* ZervikonUpdater::current() { return currentUpdater(); }
bool ZervikonUpdater::isAvailable() const { return false; }
bool ZervikonUpdater::automaticallyChecksForUpdates() const { return false; }
void ZervikonUpdater::setAutomaticallyChecksForUpdates(bool) {}
bool ZervikonUpdater::canCheckForUpdates() const { return false; }
void ZervikonUpdater::checkForUpdates() {}
QString ZervikonUpdater::updateHelp() const { return QStringLiteral("Updatecontrole is niet beschikbaar in deze versie."); }

} // namespace zv
