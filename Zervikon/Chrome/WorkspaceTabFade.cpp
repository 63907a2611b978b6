#include "Zervikon/Chrome/WorkspaceTabFade.h"

#include "Platform/Accessibility/Motion.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/WorkspaceBlockedView.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>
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

WorkspaceFadeOverlay::WorkspaceFadeOverlay(QWidget* content, Scheduler& time, AnimationClock* frames)
    : QWidget(content), clock_(time), frames_(frames)
{
    setObjectName(QStringLiteral("workspace-fade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Painted by the cover from an image, at the cover's opacity: the view itself stays hidden, so
    // its heading is not drawn a second time, at full strength, over the fading cover.
    loading_ = new WorkspaceLoadingView(this);
    loading_->setAttribute(Qt::WA_TransparentForMouseEvents);
    loading_->hide();
    if (content) {
        content->installEventFilter(this);
        setGeometry(content->rect());
    }
    updateBackground();
    hide();
}

WorkspaceFadeOverlay::~WorkspaceFadeOverlay()
{
    end_.cancel();
    if (frames_)
        frames_->stop(this);
}

AnimationClock* WorkspaceFadeOverlay::frames()
{
    if (!frames_)
        frames_ = &AnimationClock::of(parentWidget() ? parentWidget() : this);
    return frames_;
}

double WorkspaceFadeOverlay::opacity() const
{
    if (duration_.count() <= 0)
        return to_;
    const double t = double((clock_.now() - start_).count()) / double(duration_.count());
    return from_ + (to_ - from_) * easeOut(std::clamp(t, 0.0, 1.0));
}

bool WorkspaceFadeOverlay::isAnimating() const { return frames_ && frames_->isAnimating(this); }

void WorkspaceFadeOverlay::animateOpacity(double target, std::chrono::milliseconds duration)
{
    const double current = opacity();
    from_ = current;
    to_ = target;
    start_ = clock_.now();
    duration_ = (duration.count() > 0 && current != target) ? duration : std::chrono::milliseconds(0);
    beneath_ = QPixmap();
    end_.cancel();
    if (duration_.count() > 0) {
        takeBeneath();
        frames()->start(this);
        // Frames come only while the window is active: the end comes on the clock in any case,
        // so the cover never stands still half-way over the panes.
        end_ = clock_.after(duration_, [this] { frame(); });
    }
    frame();
}

// What the panes show now, drawn once; the fade blends over it instead of drawing them per frame.
void WorkspaceFadeOverlay::takeBeneath()
{
    QWidget* content = parentWidget();
    if (!content || !content->isVisible() || content->size().isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    QPixmap image((QSizeF(content->size()) * dpr).toSize());
    image.setDevicePixelRatio(dpr);
    image.fill(content->palette().color(QPalette::Window));
    grabbing_ = true;
    content->render(&image, QPoint(), QRegion(content->rect()), QWidget::DrawChildren);
    grabbing_ = false;
    beneath_ = std::move(image);
}

void WorkspaceFadeOverlay::frame()
{
    if (duration_.count() <= 0 || clock_.now() - start_ >= duration_) {
        if (frames_)
            frames_->stop(this);
        duration_ = std::chrono::milliseconds(0);
        // Standing still, the panes beneath draw themselves again.
        beneath_ = QPixmap();
    }
    const double o = opacity();
    const bool shown = o > 0 || to_ > 0;
    if (shown && !isVisible() && parentWidget()) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    setVisible(shown);
    // Fully covered, or fading over the image of the panes, the panes beneath need not be drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, o >= 1 || !beneath_.isNull());
    update();
}

void WorkspaceFadeOverlay::showLoading(std::optional<WorkStep> step, qint64 seed)
{
    if (step)
        loading_->set(*step, seed);
    showsLoading_ = step.has_value();
    loading_->setGeometry(rect());
    loadingStale_ = true;
}

// The loading view's visible part as an image: the heading, cut out of the transparent rest.
void WorkspaceFadeOverlay::renderLoading()
{
    loadingStale_ = false;
    loadingImage_ = QPixmap();
    if (!showsLoading_ || rect().isEmpty())
        return;
    loading_->setGeometry(rect());
    if (loading_->layout()) {
        loading_->layout()->invalidate();
        loading_->layout()->activate();
    }
    const QRect area = loading_->childrenRect().intersected(loading_->rect());
    if (area.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    loadingImage_ = QPixmap((QSizeF(area.size()) * dpr).toSize());
    loadingImage_.setDevicePixelRatio(dpr);
    loadingImage_.fill(Qt::transparent);
    loading_->render(&loadingImage_, QPoint(), QRegion(area), QWidget::DrawChildren);
    loadingAt_ = area.topLeft();
}

void WorkspaceFadeOverlay::updateBackground()
{
    background_ = palette().color(QPalette::Window);
    loadingStale_ = true;
}

void WorkspaceFadeOverlay::paintEvent(QPaintEvent*)
{
    const double o = opacity();
    if (o <= 0 || grabbing_)
        return;
    if (loadingStale_)
        renderLoading();
    QPainter p(this);
    if (!beneath_.isNull() && o < 1) {
        // The backdrop laid down whole and the image of the panes blended over it at what is left
        // of them: the same pixels as the backdrop over the image, in one blending pass instead of
        // a copy and a blend.
        p.fillRect(rect(), background_);
        p.setOpacity(1 - o);
        p.drawPixmap(0, 0, beneath_);
    } else {
        p.setOpacity(o);
        p.fillRect(rect(), background_);
    }
    p.setOpacity(o);
    if (!loadingImage_.isNull() && showsLoading_)
        p.drawPixmap(loadingAt_, loadingImage_);
}

void WorkspaceFadeOverlay::resizeEvent(QResizeEvent*)
{
    beneath_ = QPixmap();
    loading_->setGeometry(rect());
    loadingStale_ = true;
}

void WorkspaceFadeOverlay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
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
                                   Preferences& preferences, AnimationClock* frames)
    : QObject(content), transition_(transition), selection_(&selection), preferences_(preferences)
{
    overlay_ = new WorkspaceFadeOverlay(content, selection.scheduler(), frames);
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
