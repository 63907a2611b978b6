/*
 * Sounds are gated by the preference at the moment of playing, and a placement sounds only if its
 * mark was announced before it is drawn.
 */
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

void GradingSounds::play(GradingSoundCue sound)
{
    if (enabled())
        sink_.play(gradingSoundName(sound));
}

void GradingSounds::expectPlacement(const QUuid& mark)
{
    // The size is tested before the insert, so the set can hold 129 marks; the next announcement
    // empties it first.
    if (pending_.size() > pendingLimit)
        pending_.clear();
    pending_.insert(mark);
}

void GradingSounds::didDisplayPlacement(const QUuid& mark)
{
    if (!pending_.remove(mark))
        return;
    play(GradingSoundCue::markPlaced);
}

} // namespace zv
