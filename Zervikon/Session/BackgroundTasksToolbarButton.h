#pragma once
// The round toolbar control of every project window: the overall progress as a ring (a spinner
// when unknown), the last outcome when idle, a pulse when a task completes or is launched; a click
// shows or hides the task panel.
#include "Zervikon/Session/BackgroundTasksPresentation.h"

#include <QAbstractButton>
#include <QPointer>
#include <memory>

class QTimer;

namespace zv {
class Preferences;

class BackgroundTasksToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BackgroundTasksToolbarButton(QWidget* parent = nullptr, BackgroundTasks* tasks = nullptr,
                                          Scheduler* scheduler = nullptr, Preferences* preferences = nullptr);
    ~BackgroundTasksToolbarButton() override;

    // The caption "Achtergrondtaken" under the circle (the title-and-icon label style).
    void setShowsCaption(bool shows);
    bool showsCaption() const { return showsCaption_; }
    bool isSaturated() const;

    BackgroundTasksButton::Glyph glyph() const;
    QString accessibilityStatus() const;
    bool showsPulse() const { return pulse_.showsPulse(); }
    bool isHovered() const { return hovered_; }
    // The idle/running transition is playing.
    bool isTransitioning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void registryChanged();
    void tick();
    void updateTimer();
    double now() const;
    bool reduceMotion() const;
    QColor foreground() const;
    QColor ringInk() const;
    void paintGlyph(QPainter& p, const BackgroundTasksButton::Glyph& glyph, double fraction, const QRectF& box);

    BackgroundTasks& tasks_;
    Scheduler& scheduler_;
    Preferences& preferences_;
    BackgroundTasksButton::Pulse pulse_;
    QTimer* frames_;
    bool showsCaption_ = false;
    bool hovered_ = false;
    bool shownOnce_ = false;
    // The glyph shown and the one it replaces during a transition.
    BackgroundTasksButton::Glyph current_;
    std::optional<BackgroundTasksButton::Glyph> previous_;
    double previousFraction_ = 0;
    double transitionStart_ = -1;
    QString identity_;
    // The arc's animated fraction.
    double arcFrom_ = 0;
    double arcTo_ = 0;
    double arcStart_ = -1;
};

} // namespace zv
