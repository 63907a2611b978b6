/*
 * Maps the app's sound names to events of the desktop's sound theme and plays them through one
 * libcanberra context. The standard sink is built on first use, and its context only when the
 * first known sound is played. A sink set for testing takes precedence and stays owned by whoever
 * set it.
 */
#include "Platform/Sound/SoundSink.h"

#include <canberra.h>
#include <cmath>

namespace zv {

QString SoundSink::themeEvent(const QString& name)
{
    if (name == QLatin1String("Glass"))
        return QStringLiteral("complete");
    if (name == QLatin1String("Tink"))
        return QStringLiteral("message");
    if (name == QLatin1String("Pop"))
        return QStringLiteral("bell");
    // A step completed: a success, not a warning.
    if (name == QLatin1String("Ping"))
        return QStringLiteral("complete");
    // The alert sound of a refused action.
    if (name == QLatin1String("Basso"))
        return QStringLiteral("dialog-warning");
    return {};
}

double SoundSink::volume(const QString& name) { return name == QLatin1String("Ping") ? 0.6 : 1.0; }

namespace {

class CanberraSink final : public SoundSink {
public:
    ~CanberraSink() override
    {
        if (context_)
            ca_context_destroy(context_);
    }

    void play(const QString& name) override
    {
        const QString event = themeEvent(name);
        if (event.isEmpty())
            return;
        // A failed creation is remembered, so later sounds return quietly without trying again.
        if (!context_ && !failed_) {
            if (ca_context_create(&context_) != CA_SUCCESS) {
                context_ = nullptr;
                failed_ = true;
            } else {
                ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Zervikon", CA_PROP_APPLICATION_ID,
                                        "nl.velmora.zervikon", nullptr);
            }
        }
        // Reached with no context after a failure now or on an earlier call.
        if (!context_)
            return;
        const QByteArray id = event.toUtf8();
        // The theme's sounds take their volume in decibels.
        const QByteArray decibels = QByteArray::number(20.0 * std::log10(volume(name)), 'f', 2);
        ca_context_play(context_, 0, CA_PROP_EVENT_ID, id.constData(), CA_PROP_CANBERRA_VOLUME, decibels.constData(),
                        nullptr);
    }

private:
    ca_context* context_ = nullptr;
    bool failed_ = false;
};

SoundSink* g_testing = nullptr;

} // namespace

SoundSink& SoundSink::standard()
{
    if (g_testing)
        return *g_testing;
    static CanberraSink sink;
    return sink;
}

void SoundSink::setStandardForTesting(SoundSink* sink) { g_testing = sink; }

} // namespace zv
