#pragma once
// The floating card over the workspace when a work step is completed: a title with a check mark
// and one light line, on a rounded backdrop with a soft shadow. Backdrop, shadow and texts are
// drawn in one pass at one opacity, so they fade in and out together. Takes no mouse events.
#include "Zervikon/Chrome/MarkingCompletionEffect.h"

#include <QDateTime>
#include <QWidget>

class QTimer;

namespace zv {

class MarkingCompletionCard final : public QWidget {
    Q_OBJECT
public:
    // Lies over `parent`, centred on it.
    explicit MarkingCompletionCard(QWidget* parent);

    // Shows the card of `kind` that started at `started`; the same card again keeps its clock.
    void present(MarkingCompletionEffect::Kind kind, const QDateTime& started, bool reduceMotion);
    void dismiss();

    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    // The opacity the card has now.
    double currentOpacity() const;
    // The rounded card inside the widget (the rest is room for the shadow).
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void frame();
    QFont titleFont() const;
    QFont subtitleFont() const;

    QTimer* frames_;
    QString title_;
    QString subtitle_;
    QDateTime started_;
    bool reduceMotion_ = false;
    double painted_ = -1;
};

} // namespace zv
