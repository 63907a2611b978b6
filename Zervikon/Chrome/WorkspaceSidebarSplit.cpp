/*
 * Places workspace, divider and sidebar next to each other and turns input on the divider into a
 * chosen width. Drags and accessibility actions call the divider's resize callback; the split
 * clamps the request, stores it, lays out and reports it through preferredWidthWritten. A
 * double-click takes the same path with no value, meaning the default. Each layout hands the width
 * in force back to the divider as the base for its next request.
 */
#include "Zervikon/Chrome/WorkspaceSidebarSplit.h"

#include "Zervikon/Chrome/WorkspaceSidebarLayout.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace zv {

namespace {

using namespace WorkspaceSidebarLayout;

// The divider as one adjustable element.
class DividerAccessible final : public QAccessibleWidget {
public:
    explicit DividerAccessible(WorkspaceSidebarDivider* divider) : QAccessibleWidget(divider, QAccessible::Separator) {}
    QString text(QAccessible::Text t) const override
    {
        auto* d = static_cast<WorkspaceSidebarDivider*>(widget());
        if (t == QAccessible::Name)
            return QStringLiteral("Zijbalkbreedte");
        if (t == QAccessible::Value)
            return d->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override
    {
        auto* d = static_cast<WorkspaceSidebarDivider*>(widget());
        if (name == increaseAction())
            d->increment();
        else if (name == decreaseAction())
            d->decrement();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* dividerAccessible(const QString& className, QObject* object)
{
    // The name must match the class name with its namespace. Returning null for other objects lets
    // Qt try its other factories.
    if (className == QLatin1String("zv::WorkspaceSidebarDivider") && object && object->isWidgetType())
        return new DividerAccessible(static_cast<WorkspaceSidebarDivider*>(object));
    return nullptr;
}

} // namespace

// ---- WorkspaceSidebarDivider

WorkspaceSidebarDivider::WorkspaceSidebarDivider(QWidget* parent) : QWidget(parent)
{
    // The static initializer runs once per process, so further dividers do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(dividerAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("sidebar-divider"));
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Zijbalkbreedte"));
}

void WorkspaceSidebarDivider::increment()
{
    // Here width and resize are the divider's own members, which hide the QWidget functions of the
    // same names. The split clamps the result, so a step at the limit changes nothing.
    if (resize)
        resize(width + accessibilityStep);
}

void WorkspaceSidebarDivider::decrement()
{
    if (resize)
        resize(width - accessibilityStep);
}

QString WorkspaceSidebarDivider::accessibleValue() const { return locale().toString(qint64(std::round(width))); }

void WorkspaceSidebarDivider::paintEvent(QPaintEvent*)
{
    // The separator line is the split's own; the strip itself is transparent.
}

void WorkspaceSidebarDivider::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The divider moves along with the drag, so a position relative to itself would shift under
    // the pointer; the scene position does not. Starting at 310 wide and x 700, a move to x 680
    // asks for 310 + 700 - 680 = 330.
    dragStart_ = DragStart{event->scenePosition().x(), width};
}

void WorkspaceSidebarDivider::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Without a drag start, pointer movement before the button is released cannot resize away from
    // the default just restored.
    dragStart_.reset();
    if (reset)
        reset();
}

void WorkspaceSidebarDivider::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Computed from the start of the drag, not from the last move, so after overshooting a limit
    // the width stays put until the pointer is back in range.
    if (dragStart_ && resize)
        resize(dragWidth(dragStart_->width, dragStart_->x, event->scenePosition().x()));
}

void WorkspaceSidebarDivider::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    dragStart_.reset();
}

void WorkspaceSidebarDivider::keyPressEvent(QKeyEvent* event) { event->ignore(); }

// ---- WorkspaceSidebarSplit

WorkspaceSidebarSplit::WorkspaceSidebarSplit(QWidget* workspace, QWidget* sidebar, QWidget* parent)
    : QWidget(parent), workspace_(workspace), sidebar_(sidebar)
{
    setObjectName(QStringLiteral("sidebar-split"));
    // Setting the parent also hands both widgets to the split, which deletes them with itself.
    workspace_->setParent(this);
    sidebar_->setParent(this);
    separator_ = new QWidget(this);
    separator_->setObjectName(QStringLiteral("sidebar-separator"));
    // The line is raised above the divider and would otherwise take the mouse events meant for it.
    separator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    separator_->setAutoFillBackground(true);
    separator_->setBackgroundRole(QPalette::Mid);
    divider_ = new WorkspaceSidebarDivider(this);
    divider_->resize = [this](double w) { resizeSidebar(w); };
    divider_->reset = [this] { resetSidebar(); };
    // Must come last, since layOut() uses the separator and divider created above.
    layOut();
}

double WorkspaceSidebarSplit::sidebarWidth() const { return WorkspaceSidebarLayout::width(width(), preferred_); }

double WorkspaceSidebarSplit::workspaceWidth() const
{
    return WorkspaceSidebarLayout::workspaceWidth(width(), preferred_, showsSidebar_);
}

void WorkspaceSidebarSplit::setShowsSidebar(bool shows)
{
    if (shows == showsSidebar_)
        return;
    showsSidebar_ = shows;
    layOut();
}

void WorkspaceSidebarSplit::setPreferredWidth(std::optional<double> width)
{
    // An owner that hands back the width it was just sent ends here, so storing a written width
    // causes no second layout or signal.
    if (width == preferred_)
        return;
    preferred_ = width;
    layOut();
}

void WorkspaceSidebarSplit::write(std::optional<double> width)
{
    preferred_ = width;
    // Laid out before the signal, so listeners already find the new geometry.
    layOut();
    Q_EMIT preferredWidthWritten(width);
}

void WorkspaceSidebarSplit::resizeSidebar(double requested)
{
    if (const auto x = WorkspaceSidebarLayout::resize(width(), preferred_, requested))
        write(*x);
}

// Writes even if no width was chosen, unlike a resize to the width in force.
void WorkspaceSidebarSplit::resetSidebar() { write(std::nullopt); }

QSize WorkspaceSidebarSplit::minimumSizeHint() const { return {0, 0}; }

void WorkspaceSidebarSplit::resizeEvent(QResizeEvent*) { layOut(); }

void WorkspaceSidebarSplit::layOut()
{
    // The width is computed even while the sidebar is hidden, whereas workspaceWidth() then covers
    // the full split. At 1200 wide with the default 310, the workspace gets 885, the divider
    // starts at 885 and the sidebar at 890; hidden, the workspace gets all 1200.
    const double side = sidebarWidth();
    const int h = height();
    const int work = int(std::lround(workspaceWidth()));
    workspace_->setGeometry(0, 0, work, h);
    const int strip = int(dividerWidth);
    const int sideW = int(std::lround(side));
    divider_->width = side;
    divider_->setGeometry(work, 0, strip, h);
    divider_->setVisible(showsSidebar_);
    // The hidden sidebar keeps its widgets and its width; it is only not shown.
    sidebar_->setGeometry(work + strip, 0, sideW, h);
    sidebar_->setVisible(showsSidebar_);
    // A 1-point line in the middle of the strip, or at the workspace's edge while hidden.
    separator_->setGeometry(showsSidebar_ ? work + strip / 2 : std::max(0, work - 1), 0, 1, h);
    separator_->raise();
    // Hiding or showing the sidebar does not change this width and so emits nothing. The
    // constructor's own layout has already recorded the first width, so a listener connected later
    // must read sidebarWidth() for its initial value.
    if (side != lastWidth_) {
        // Stored before emitting, so a layout triggered by a listener does not report the same
        // width again.
        lastWidth_ = side;
        Q_EMIT sidebarWidthChanged(side);
    }
}

} // namespace zv
