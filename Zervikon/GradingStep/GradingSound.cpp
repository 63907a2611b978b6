#include "Zervikon/GradingStep/GradingSound.h"

#include "Platform/Preferences/Preferences.h"
#include "Platform/Sound/SoundSink.h"
#include "Zervikon/Model/ZervikonPreferences.h"

namespace zv {

GradingSounds::GradingSounds(SoundSink& sink, const Preferences& preferences) : sink_(sink), preferences_(preferences)
{
}

bool GradingSounds::enabled() const
{
    return preferences_.boolValue(ZervikonPreferences::gradingSoundsKey).value_or(ZervikonPreferences::defaultGradingSounds);
}

QString GradingSounds::soundName(GradingSound sound)
{
    switch (sound) {
    case GradingSound::markPlaced:
        return QStringLiteral("Tink");
    case GradingSound::markRemoved:
        return QStringLiteral("Pop");
    case GradingSound::progressComplete:
        return QStringLiteral("Ping");
    case GradingSound::warning:
        return QStringLiteral("Basso"); // the alert beep
    }
    return {};
}

void GradingSounds::play(GradingSound sound)
{
    if (enabled())
        sink_.play(soundName(sound));
}

void GradingSounds::expectPlacement(const QUuid& mark)
{
    if (pending_.size() > pendingLimit)
        pending_.clear();
    pending_.insert(mark);
}

void GradingSounds::didDisplayPlacement(const QUuid& mark)
{
    if (!pending_.remove(mark))
        return;
    play(GradingSound::markPlaced);
}

} // namespace zv
