#pragma once
// System sounds by name ("Glass", "Tink", "Pop", "Ping", "Basso"), played through the desktop's sound theme.
#include <QString>

namespace zv {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Plays a named system sound; a sound that cannot be played is silently skipped.
    virtual void play(const QString& name) = 0;

    // The sound theme of the desktop (libcanberra).
    static SoundSink& standard();
    // Replaces standard() (tests); nullptr restores the desktop sink.
    static void setStandardForTesting(SoundSink* sink);

    // The freedesktop sound-theme event of a system sound name; empty for unknown names.
    static QString themeEvent(const QString& name);
    // The volume a system sound plays at, 0 to 1.
    static double volume(const QString& name);
};

} // namespace zv
