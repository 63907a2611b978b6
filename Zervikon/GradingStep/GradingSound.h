#pragma once
// The grading sounds: a new mark drawn, a mark removed, a step complete and a refused action,
// played through the window's sound sink while the "GradingSounds" preference is on. A placed
// mark sounds when the canvas first draws it, not when it is stored.
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include <QSet>
#include <QUuid>

namespace zv {
class Preferences;
class SoundSink;

class GradingSounds {
public:
    // Announced placements kept before the set is emptied.
    static constexpr qsizetype pendingLimit = 128;

    GradingSounds(SoundSink& sink, const Preferences& preferences);

    void play(GradingSoundCue sound);
    // The window placed this mark; its sound is due when the canvas draws it.
    void expectPlacement(const QUuid& mark);
    // The canvas drew this mark's glyph: plays the placement sound once per announcement.
    void didDisplayPlacement(const QUuid& mark);

    bool enabled() const;
    const QSet<QUuid>& pending() const { return pending_; }

private:
    SoundSink& sink_;
    const Preferences& preferences_;
    QSet<QUuid> pending_;
};

} // namespace zv
