#pragma once
// One open project for the app-wide windows: its document, a stand-in window and the session
// anchor that makes it a candidate for the active project.
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/ProjectSessionWindowAnchor.h"

#include <QObject>
#include <memory>

namespace zv::test {

// A window system that knows one window and reports one fixed frame.
class NoFrames final : public AnchorWindows {
public:
    QObject* window = nullptr;
    QObject* currentWindow() const override { return window; }
    QRectF frame(QObject*) const override { return QRectF(0, 0, 1000, 700); }
    void setFrame(QObject*, const QRectF&) override {}
    bool isFullScreen(QObject*) const override { return false; }
    bool isMiniaturized(QObject*) const override { return false; }
    int tabCount(QObject*) const override { return 1; }
    bool isVisible(QObject*) const override { return true; }
    bool isInLiveResize(QObject*) const override { return false; }
    bool isKeyOrMain(QObject*) const override { return false; }
    QList<QRectF> screenVisibleFrames() const override { return {QRectF(0, 0, 1440, 900)}; }
    std::optional<QRectF> screenVisibleFrame(QObject*) const override { return std::nullopt; }
    QSizeF minimumSize(QObject*) const override { return QSizeF(950, 620); }
};

// The project, saved at `path` (none: untitled), in a window of its own.
struct OpenProject {
    OpenProject(ProjectSession& session, const QString& path, Project project)
        : document([&] {
              MarkingDocument d;
              d.project = std::move(project);
              return d;
          }())
    {
        if (!path.isEmpty())
            document.setFilePath(path);
        frames.window = &window;
        anchor = std::make_unique<ProjectSessionWindowAnchor>(session, document.filePath(), document.value().windowPlacement(),
                                                              &document, document.project().resolvedExportOptions(), frames);
        anchor->movedToWindow();
    }
    ProjectDocument document;
    QObject window;
    NoFrames frames;
    std::unique_ptr<ProjectSessionWindowAnchor> anchor;
};

} // namespace zv::test
