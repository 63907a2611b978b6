// Stub until the local model client is built: the model is unavailable on this machine, so
// nothing is ever downloaded and no offer is made.
#include "Zervikon/Recognition/QwenModelStore.h"

#include "Platform/Preferences/Preferences.h"

namespace zv {

QwenModelStore& QwenModelStore::shared()
{
    static QwenModelStore* store = new QwenModelStore();
    return *store;
}

std::optional<QString> QwenModelStore::installedDirectory() const { return std::nullopt; }
bool QwenModelStore::canStartDownload() const { return false; }
void QwenModelStore::startDownload() {}
void QwenModelStore::cancelDownload() {}

void QwenModelStore::setState(const State& state)
{
    if (state == state_)
        return;
    state_ = state;
    if (onStateChange_)
        onStateChange_(state_);
}

namespace QwenModelPrompts {
bool needsFirstLaunchOffer()
{
    if (QwenModelStore::shared().state().kind == QwenModelStore::State::Kind::unavailable)
        return false;
    return !Preferences::standard().boolValue(QStringLiteral("HasOfferedManagedQwenDownload")).value_or(false);
}
void offerOnFirstLaunch() {}
} // namespace QwenModelPrompts

} // namespace zv
