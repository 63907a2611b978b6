#pragma once
// The store of the local model (download, verification, removal) and its first-launch offer.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace zv {

class QwenModelStore : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { downloading, failed, unavailable, notInstalled, installed };
        Kind kind = Kind::unavailable;
        double progress = 0; // downloading: 0 to 1
        QString message;     // failed
        static State downloading(double p) { return {Kind::downloading, p, {}}; }
        static State failed(QString m) { return {Kind::failed, 0, std::move(m)}; }
        static State unavailable() { return {Kind::unavailable, 0, {}}; }
        static State notInstalled() { return {Kind::notInstalled, 0, {}}; }
        static State installed() { return {Kind::installed, 0, {}}; }
        friend bool operator==(const State&, const State&) = default;
    };

    // The single store; lives on the UI thread for the whole run.
    static QwenModelStore& shared();

    const State& state() const { return state_; }
    // The installed model's folder; none unless the model is installed and complete.
    std::optional<QString> installedDirectory() const;
    // Whether the local model is installed and can answer.
    bool isReady() const { return installedDirectory().has_value(); }
    // Called on the UI thread each time the state changes to a different value; replaces any
    // earlier callback.
    void setOnStateChange(std::function<void(const State&)> callback) { onStateChange_ = std::move(callback); }
    bool canStartDownload() const;
    void startDownload();
    // Cancels a running install; the state changes when the install has ended.
    void cancelDownload();

    // Changes the state (the install logic; tests).
    void setState(const State& state);

private:
    State state_;
    std::function<void(const State&)> onStateChange_;
};

namespace QwenModelPrompts {
// Whether the first-launch download offer is still due.
bool needsFirstLaunchOffer();
// Records the offer and shows it when the model can be downloaded.
void offerOnFirstLaunch();
} // namespace QwenModelPrompts

} // namespace zv
