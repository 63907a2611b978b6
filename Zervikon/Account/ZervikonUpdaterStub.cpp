// Stub until the updater is built: this build carries no update settings, so there is no
// update controller.
#include "Zervikon/Account/ZervikonUpdater.h"

namespace zv {

ZervikonUpdater::ZervikonUpdater(QObject* parent) : QObject(parent) {}
bool ZervikonUpdater::canCheckForUpdates() const { return false; }
void ZervikonUpdater::checkForUpdates() {}
QString ZervikonUpdater::updateHelp() const { return QStringLiteral("Updatecontrole is niet beschikbaar in deze versie."); }

} // namespace zv
