#include "Zervikon/Chrome/WorkspaceTabFade.h"

#include "Platform/Accessibility/Motion.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/WorkspaceBlockedView.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace zv {

// ---- WorkspaceLoadingView

WorkspaceLoadingView::WorkspaceLoadingView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspace-loading"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(20, 20, 20, 20);
    l->addStretch(1);
    heading_ = new WorkspaceStageHeading(QString(), QString(), QString(), accent(step_), this);
    // As wide as the heading allows, centred: the subtitle wraps only when it must.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(heading_, 100);
    row->addStretch(1);
    l->addLayout(row);
    l->addStretch(1);
    set(WorkStep::assignment, 0);
}

void WorkspaceLoadingView::set(WorkStep step, qint64 seed)
{
    step_ = step;
    seed_ = seed;
    heading_->set(title(), subtitle(), WorkspaceLoadingScreen::symbol(step), accent(step));
}

QString WorkspaceLoadingView::title() const { return WorkspaceLoadingScreen::title(step_); }
QString WorkspaceLoadingView::subtitle() const { return WorkspaceLoadingScreen::subtitle(step_, seed_); }

// ---- WorkspaceFadeOverlay

WorkspaceFadeOverlay::WorkspaceFadeOverlay(QWidget* content, Scheduler& clock) : QWidget(content), clock_(clock)
{
    setObjectName(QStringLiteral("workspace-fade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    loading_ = new WorkspaceLoadingView(this);
    loading_->setAttribute(Qt::WA_TransparentForMouseEvents);
    effect_ = new QGraphicsOpacityEffect(this);
    effect_->setOpacity(0);
    setGraphicsEffect(effect_);
    frames_ = new QTimer(this);
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, &WorkspaceFadeOverlay::frame);
    if (content) {
        content->installEventFilter(this);
        setGeometry(content->rect());
    }
    updateBackground();
    hide();
}

WorkspaceFadeOverlay::~WorkspaceFadeOverlay() = default;

double WorkspaceFadeOverlay::opacity() const
{
    if (duration_.count() <= 0)
        return to_;
    const double t = double((clock_.now() - start_).count()) / double(duration_.count());
    return from_ + (to_ - from_) * easeOut(std::clamp(t, 0.0, 1.0));
}

void WorkspaceFadeOverlay::animateOpacity(double target, std::chrono::milliseconds duration)
{
    const double current = opacity();
    from_ = current;
    to_ = target;
    start_ = clock_.now();
    duration_ = (duration.count() > 0 && current != target) ? duration : std::chrono::milliseconds(0);
    if (duration_.count() > 0)
        frames_->start();
    frame();
}

void WorkspaceFadeOverlay::frame()
{
    const double o = opacity();
    if (duration_.count() <= 0 || clock_.now() - start_ >= duration_) {
        frames_->stop();
        duration_ = std::chrono::milliseconds(0);
    }
    effect_->setOpacity(o);
    const bool shown = o > 0 || to_ > 0;
    if (shown && !isVisible() && parentWidget()) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    setVisible(shown);
    update();
}

void WorkspaceFadeOverlay::showLoading(std::optional<WorkStep> step, qint64 seed)
{
    if (step)
        loading_->set(*step, seed);
    loading_->setVisible(step.has_value());
    loading_->setGeometry(rect());
}

void WorkspaceFadeOverlay::updateBackground() { background_ = palette().color(QPalette::Window); }

void WorkspaceFadeOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), background_);
}

void WorkspaceFadeOverlay::resizeEvent(QResizeEvent*) { loading_->setGeometry(rect()); }

void WorkspaceFadeOverlay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateBackground();
        update();
    }
}

bool WorkspaceFadeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded && isVisible())
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- WorkspaceTabFade

WorkspaceTabFade::WorkspaceTabFade(QWidget* content, WorkspaceTransition& transition, WorkspaceSelection& selection,
                                   Preferences& preferences)
    : QObject(content), transition_(transition), selection_(&selection), preferences_(preferences)
{
    overlay_ = new WorkspaceFadeOverlay(content, selection.scheduler());
    overlay_->setAccessibleName(QString());
    transition_.setSurface(overlay_);
    WorkspaceFadeSurface* surface = overlay_.data();
    connect(overlay_, &QObject::destroyed, this, [this, surface] {
        if (transition_.surface() == surface)
            transition_.setSurface(nullptr);
    });
    connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
        if (key == Motion::reduceMotionKey && Motion::reducesMotion(preferences_))
            transition_.cancel(false);
    });
}

WorkspaceTabFade::~WorkspaceTabFade()
{
    transition_.cancel(false);
    if (overlay_ && transition_.surface() == static_cast<WorkspaceFadeSurface*>(overlay_.data()))
        transition_.setSurface(nullptr);
}

std::optional<WorkspaceFadeReadiness> WorkspaceTabFade::update(WorkStep mounted, const WorkspacePDFPanes& panes)
{
    if (!selection_)
        return readiness_ = std::nullopt;
    readiness_ = transition_.readiness(mounted, panes, *selection_);
    const std::optional<QUuid> id = readiness_ ? std::optional(readiness_->id) : std::nullopt;
    QPointer<WorkspaceFadeOverlay> overlay = overlay_;
    transition_.overlayUpdated(id, panes, *selection_, [overlay] {
        if (!overlay)
            return false;
        QWidget* window = overlay->window();
        if (!window || !window->isVisible())
            return false;
        // Lay out the whole window now, so the panes have their sizes before they report.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (window->layout())
            window->layout()->activate();
        return true;
    });
    return readiness_;
}

} // namespace zv
