#pragma once
// The workspace beside its sidebar: the workspace on the left, a 5-point divider, the sidebar on
// the right, 230 to 420 points wide; the workspace keeps 711 points as long as the sidebar can
// shrink. The teacher's chosen width lives with the owner: the split reports what a drag, the
// accessibility action or a double-click writes, and is handed the stored width back.
#include <QWidget>
#include <functional>
#include <optional>

namespace zv {

// The divider strip: drags resize the sidebar, a double-click returns it to its default width.
class WorkspaceSidebarDivider : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceSidebarDivider(QWidget* parent = nullptr);
    // The width in force and the two requests to the split, refreshed on every layout.
    double width = 0;
    std::function<void(double)> resize;
    std::function<void()> reset;

    // The accessibility action: 10 points wider or narrower.
    void increment();
    void decrement();
    // The accessible value: the width rounded to a whole point, in the locale's digits.
    QString accessibleValue() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    struct DragStart {
        double x;
        double width;
    };
    std::optional<DragStart> dragStart_;
};

class WorkspaceSidebarSplit : public QWidget {
    Q_OBJECT
public:
    WorkspaceSidebarSplit(QWidget* workspace, QWidget* sidebar, QWidget* parent = nullptr);

    void setShowsSidebar(bool shows);
    bool showsSidebar() const { return showsSidebar_; }
    // The stored choice; none is the default width.
    void setPreferredWidth(std::optional<double> width);
    std::optional<double> preferredWidth() const { return preferred_; }
    // The sidebar width in force, which the workspace content reads.
    double sidebarWidth() const;
    double workspaceWidth() const;

    QWidget* workspace() const { return workspace_; }
    QWidget* sidebar() const { return sidebar_; }
    WorkspaceSidebarDivider* divider() const { return divider_; }

    // Asks for a sidebar width (clamped); writes it when it differs from the width in force.
    void resizeSidebar(double width);
    // Back to the default width.
    void resetSidebar();

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A new chosen width to store (none: the default).
    void preferredWidthWritten(std::optional<double> width);
    void sidebarWidthChanged(double width);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layOut();
    void write(std::optional<double> width);

    QWidget* workspace_;
    QWidget* sidebar_;
    WorkspaceSidebarDivider* divider_;
    QWidget* separator_;
    bool showsSidebar_ = true;
    std::optional<double> preferred_;
    double lastWidth_ = -1;
};

} // namespace zv
