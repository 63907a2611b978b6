#pragma once
// The companion of every project window: restores the window's frame from the project when the
// window opens, records the frame when the user has moved or resized it, registers the window
// with the active-project export settings and reports windows to the session.
#include "Zervikon/Model/ProjectExportOptions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>

namespace zv {
class ProjectDocument;
class ProjectSession;
class ProjectWindowPlacement;

// What the anchor needs of the window system; the UI answers for real windows.
class AnchorWindows {
public:
    virtual ~AnchorWindows() = default;
    // The window the anchor's view is in, or none.
    virtual QObject* currentWindow() const = 0;
    virtual QRectF frame(QObject* window) const = 0;
    virtual void setFrame(QObject* window, const QRectF& frame) = 0;
    virtual bool isFullScreen(QObject* window) const = 0;
    virtual bool isMiniaturized(QObject* window) const = 0;
    // How many windows share the window's tab group (1 when it has none).
    virtual int tabCount(QObject* window) const = 0;
    virtual bool isVisible(QObject* window) const = 0;
    virtual bool isInLiveResize(QObject* window) const = 0;
    virtual bool isKeyOrMain(QObject* window) const = 0;
    virtual QList<QRectF> screenVisibleFrames() const = 0;
    // The visible frame of the screen the window is on.
    virtual std::optional<QRectF> screenVisibleFrame(QObject* window) const = 0;
    virtual QSizeF minimumSize(QObject* window) const = 0;
};

namespace ProjectWindowSizing {
// The minimum size of a project window.
inline constexpr double minimumWidth = 950;
inline constexpr double minimumHeight = 620;
// 90 % of the main screen's visible frame, rounded (halves away from zero); 1152 x 720 without one.
QSizeF defaultSize(const std::optional<QRectF>& mainScreenVisibleFrame);
// The size a new project window opens at: the stored frame fitted to the screens when there is
// one, else the default size; never below the minimum.
QSizeF initialSize(const std::optional<QRectF>& storedFrame, const QList<QRectF>& screens,
                   const std::optional<QRectF>& mainScreenVisibleFrame);
// The ideal size before the minimum applies.
QSizeF idealSize(const std::optional<QRectF>& storedFrame, const QList<QRectF>& screens,
                 const std::optional<QRectF>& mainScreenVisibleFrame);
} // namespace ProjectWindowSizing

class ProjectSessionWindowAnchor : public QObject {
    Q_OBJECT
public:
    enum class FullScreenPhase { willEnter, didEnter, willExit, didExit };

    ProjectSessionWindowAnchor(ProjectSession& session, std::optional<QString> projectPath,
                               std::shared_ptr<ProjectWindowPlacement> placement, ProjectDocument* document,
                               ProjectExportOptions exportOptions, AnchorWindows& windows);
    ~ProjectSessionWindowAnchor() override;

    // The stored frame fitted to the screens present now; nothing for a frame that is not finite
    // or has no area, or when there is no screen at all.
    static std::optional<QRectF> visibleFrame(const QRectF& frame, const QList<QRectF>& screens,
                                              const std::optional<QRectF>& fallback, QSizeF minimum);

    // The view moved into a window or out of one.
    void movedToWindow();
    // The window draws for the first time after the anchor entered it.
    void willDraw();
    // The window moved or was resized, or a live resize ended.
    void windowFrameChanged();
    void fullScreenChanged(FullScreenPhase phase);
    void windowWillClose(QObject* window);
    // The window became key or main, or was (de)miniaturized.
    void windowActivityChanged();
    // A new update of the workspace view.
    void update(std::optional<QString> projectPath, ProjectDocument* document, ProjectExportOptions exportOptions);

    const std::optional<QString>& projectPath() const { return projectPath_; }
    ProjectDocument* document() const;
    QObject* trackedWindow() const { return trackedWindow_; }
    const std::optional<QRectF>& lastObservedFrame() const { return lastObservedFrame_; }

private:
    bool isSettled(QObject* window) const;

    ProjectSession& session_;
    std::optional<QString> projectPath_;
    QPointer<ProjectDocument> document_;
    ProjectExportOptions exportOptions_;
    std::shared_ptr<ProjectWindowPlacement> placement_;
    AnchorWindows& windows_;
    QPointer<QObject> trackedWindow_;
    std::optional<QRectF> lastObservedFrame_;
    std::optional<QRectF> initialFrame_;
    bool enteringOrLeavingFullScreen_ = false;
};

} // namespace zv
