/*
 * Keeps a project window's frame in step with the frame stored for its project, and tells the
 * session and its export settings which windows exist. movedToWindow fits the stored frame to the
 * present screens and applies it, willDraw applies it once more if it was changed before the first
 * drawing, and windowFrameChanged records later moves. initialFrame_ is set between the first two
 * steps and holds back recording, while lastObservedFrame_ separates new frames from ones already
 * seen. The sizing functions use the same fitting to choose a window's opening size.
 */
#include "Zervikon/Session/ProjectSessionWindowAnchor.h"

#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "Zervikon/Session/ProjectSession.h"

#include <cmath>

namespace zv {

namespace ProjectWindowSizing {

QSizeF defaultSize(const std::optional<QRectF>& main)
{
    // With a main area of 1512 x 944 the products are 1360.8 and 849.6, so the size is 1361 x 850.
    if (!main)
        return QSizeF(1152, 720);
    return QSizeF(std::round(main->width() * 0.9), std::round(main->height() * 0.9));
}

QSizeF idealSize(const std::optional<QRectF>& storedFrame, const QList<QRectF>& screens,
                 const std::optional<QRectF>& main)
{
    // A stored frame that visibleFrame rejects falls through to the default size.
    if (storedFrame)
        if (auto fitted = ProjectSessionWindowAnchor::visibleFrame(*storedFrame, screens, main,
                                                                   QSizeF(minimumWidth, minimumHeight)))
            return fitted->size();
    return defaultSize(main);
}

QSizeF initialSize(const std::optional<QRectF>& storedFrame, const QList<QRectF>& screens,
                   const std::optional<QRectF>& main)
{
    const QSizeF ideal = idealSize(storedFrame, screens, main);
    // The fitted size can be under the minimum, because visibleFrame never exceeds the screen: on
    // an 800 x 600 screen it gives 800 x 600, and this raises it to 950 x 620.
    return QSizeF(std::max(ideal.width(), minimumWidth), std::max(ideal.height(), minimumHeight));
}

} // namespace ProjectWindowSizing

std::optional<QRectF> ProjectSessionWindowAnchor::visibleFrame(const QRectF& frame, const QList<QRectF>& screens,
                                                               const std::optional<QRectF>& fallback, QSizeF minimum)
{
    // Damaged stored values stop here; NaN or infinity would otherwise spread through the minimum
    // and maximum steps below.
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !std::isfinite(frame.width()) ||
        !std::isfinite(frame.height()) || !(frame.width() > 0) || !(frame.height() > 0))
        return std::nullopt;
    std::optional<QRectF> area;
    double best = 0;
    // Picks the screen that shows the largest part of the frame; on a tie the earlier screen
    // stays. Touching edges give an empty overlap and do not count.
    for (const QRectF& screen : screens) {
        const QRectF overlap = screen.intersected(frame);
        if (overlap.isEmpty())
            continue;
        const double a = overlap.width() * overlap.height();
        if (!area || a > best) {
            area = screen;
            best = a;
        }
    }
    // A frame that lies on no present screen, such as one from a monitor since unplugged, goes to
    // the fallback area, or else to the first screen.
    if (!area)
        area = fallback;
    if (!area && !screens.isEmpty())
        area = screens.first();
    if (!area)
        return std::nullopt;
    // The screen limit is applied after the minimum, so it wins when the two conflict.
    const double width = std::min(area->width(), std::max(minimum.width(), frame.width()));
    const double height = std::min(area->height(), std::max(minimum.height(), frame.height()));
    // Pushes the frame back until its far edge fits, then makes sure the near edge is inside. In
    // an area from 0 to 1440, a 950 wide frame at x = 1000 moves to 490; one at x = -50 moves to
    // 0.
    const double x = std::max(area->left(), std::min(area->left() + area->width() - width, frame.x()));
    const double y = std::max(area->top(), std::min(area->top() + area->height() - height, frame.y()));
    return QRectF(x, y, width, height);
}

ProjectSessionWindowAnchor::ProjectSessionWindowAnchor(ProjectSession& session, std::optional<QString> projectPath,
                                                       std::shared_ptr<ProjectWindowPlacement> placement,
                                                       ProjectDocument* document, ProjectExportOptions exportOptions,
                                                       AnchorWindows& windows)
    : session_(session), projectPath_(std::move(projectPath)), document_(document),
      exportOptions_(std::move(exportOptions)), placement_(std::move(placement)), windows_(windows)
{
}

ProjectDocument* ProjectSessionWindowAnchor::document() const { return document_; }

ProjectSessionWindowAnchor::~ProjectSessionWindowAnchor()
{
    // trackedWindow_ is a QPointer, so a window destroyed earlier reads as null here and is
    // skipped.
    if (trackedWindow_)
        session_.exportSettings().unregisterAnchor(this, trackedWindow_);
}

// In full screen, in transition, miniaturized or among several tabs, the frame is not one to
// restore or record for this project.
bool ProjectSessionWindowAnchor::isSettled(QObject* window) const
{
    return !enteringOrLeavingFullScreen_ && !windows_.isFullScreen(window) && !windows_.isMiniaturized(window) &&
           windows_.tabCount(window) <= 1;
}

void ProjectSessionWindowAnchor::movedToWindow()
{
    QObject* window = windows_.currentWindow();
    // Leaving a window does not clear trackedWindow_. Coming back to the same window therefore
    // registers the anchor again without refitting a frame the user may have changed.
    if (trackedWindow_ && trackedWindow_ != window)
        session_.exportSettings().unregisterAnchor(this, trackedWindow_);
    if (!window)
        return;
    if (window != trackedWindow_) {
        initialFrame_.reset();
        if (isSettled(window)) {
            // Without a stored frame the window's current one becomes the project's, with no save
            // scheduled for it.
            if (!placement_->frame()) {
                placement_->setFrame(windows_.frame(window));
            } else if (auto fitted = visibleFrame(*placement_->frame(), windows_.screenVisibleFrames(),
                                                  windows_.screenVisibleFrame(window), windows_.minimumSize(window))) {
                initialFrame_ = fitted;
                windows_.setFrame(window, *fitted);
            }
        }
        // Read back after setFrame, so the frame the window really took is the baseline.
        // trackedWindow_ changes last, which makes windowFrameChanged ignore events raised by
        // setFrame above.
        lastObservedFrame_ = windows_.frame(window);
        trackedWindow_ = window;
    }
    session_.exportSettings().registerAnchor(this, window);
    session_.projectWindowsChanged();
}

void ProjectSessionWindowAnchor::willDraw()
{
    QObject* window = windows_.currentWindow();
    if (!window || window != trackedWindow_ || !initialFrame_)
        return;
    const QRectF taken = *initialFrame_;
    // Cleared before anything else, so the frame is applied again at most once and recording can
    // begin.
    initialFrame_.reset();
    if (isSettled(window) && windows_.frame(window) != taken) {
        // Noted before setFrame, so a change event for exactly this frame is not taken for a move
        // by the user.
        lastObservedFrame_ = taken;
        windows_.setFrame(window, taken);
    }
}

void ProjectSessionWindowAnchor::windowFrameChanged()
{
    QObject* window = windows_.currentWindow();
    // Frames passing by during a live resize are skipped; the call at its end records the final
    // one. A waiting initialFrame_ means the window has not drawn yet, so the change is not the
    // user's.
    if (!window || window != trackedWindow_ || !windows_.isVisible(window) || windows_.isInLiveResize(window) ||
        initialFrame_ || !isSettled(window))
        return;
    const QRectF frame = windows_.frame(window);
    if (lastObservedFrame_ && *lastObservedFrame_ == frame)
        return;
    lastObservedFrame_ = frame;
    if (placement_->frame() && *placement_->frame() == frame)
        return;
    placement_->setFrame(frame);
    placement_->scheduleSave(document_ ? document_->filePath() : std::nullopt);
}

void ProjectSessionWindowAnchor::fullScreenChanged(FullScreenPhase phase)
{
    enteringOrLeavingFullScreen_ = phase == FullScreenPhase::willEnter || phase == FullScreenPhase::willExit;
    // The frame after leaving full screen becomes the new baseline and is not recorded as a move.
    if (phase == FullScreenPhase::didExit) {
        QObject* window = windows_.currentWindow();
        lastObservedFrame_ = window ? std::optional<QRectF>(windows_.frame(window)) : std::nullopt;
    }
}

void ProjectSessionWindowAnchor::windowWillClose(QObject* window)
{
    if (!window)
        return;
    session_.exportSettings().unregisterAnchor(this, window);
    // The window is named because it still belongs to its document at this point; the session
    // leaves out a project that has no other window.
    session_.projectWindowsChanged(window);
}

void ProjectSessionWindowAnchor::windowActivityChanged()
{
    QObject* window = windows_.currentWindow();
    if (!window)
        return;
    if (windows_.isKeyOrMain(window))
        session_.exportSettings().windowBecameActive(window);
    else
        session_.exportSettings().scheduleRefresh();
}

void ProjectSessionWindowAnchor::update(std::optional<QString> projectPath, ProjectDocument* document,
                                       ProjectExportOptions exportOptions)
{
    document_ = document;
    // A new path changes the open-project list as well as the export settings. When only the
    // options differ a refresh is enough, and when neither differs nothing is scheduled.
    if (projectPath != projectPath_) {
        projectPath_ = std::move(projectPath);
        session_.projectWindowsChanged();
        exportOptions_ = std::move(exportOptions);
        session_.exportSettings().scheduleRefresh();
    } else if (!(exportOptions == exportOptions_)) {
        exportOptions_ = std::move(exportOptions);
        session_.exportSettings().scheduleRefresh();
    }
}

} // namespace zv
