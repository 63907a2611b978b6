#pragma once
// The window companion on widgets: watches the tab host its project window is in and drives the
// anchor with the host's moves, resizes, full-screen changes, activity and close.
#include "Zervikon/Session/ProjectSessionWindowAnchor.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class QWidget;

namespace zv {
class WindowTabHost;

class ProjectSessionWindow final : public QObject, public AnchorWindows {
    Q_OBJECT
public:
    // `page` is the project window (a tab of a host); the companion lives as long as it.
    ProjectSessionWindow(ProjectSession& session, std::optional<QString> projectPath,
                         std::shared_ptr<ProjectWindowPlacement> placement, ProjectDocument* document,
                         ProjectExportOptions exportOptions, QWidget* page);

    ProjectSessionWindowAnchor& anchor() { return anchor_; }
    // A new update of the workspace view.
    void update(std::optional<QString> projectPath, ProjectDocument* document, ProjectExportOptions exportOptions);
    // The project window will close.
    void windowWillClose();

    // How long after the last move or resize the window counts as settled again (live resize).
    static constexpr int liveResizeMilliseconds = 300;

    QObject* currentWindow() const override;
    QRectF frame(QObject* window) const override;
    void setFrame(QObject* window, const QRectF& frame) override;
    bool isFullScreen(QObject* window) const override;
    bool isMiniaturized(QObject* window) const override;
    int tabCount(QObject* window) const override;
    bool isVisible(QObject* window) const override;
    bool isInLiveResize(QObject* window) const override;
    bool isKeyOrMain(QObject* window) const override;
    QList<QRectF> screenVisibleFrames() const override;
    std::optional<QRectF> screenVisibleFrame(QObject* window) const override;
    QSizeF minimumSize(QObject* window) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowTabHost* host(QObject* window) const;
    void followHost();

    QPointer<QWidget> page_;
    QPointer<WindowTabHost> observed_;
    // The page and the host the filter watches, as plain objects: they send their last events
    // from ~QWidget, when they are no longer what the pointers above say.
    QObject* watchedPage_ = nullptr;
    QObject* watchedHost_ = nullptr;
    ProjectSessionWindowAnchor anchor_;
    QTimer liveResize_;
    bool settingFrame_ = false;
    std::optional<ProjectSessionWindowAnchor::FullScreenPhase> pendingFullScreen_;
};

} // namespace zv
