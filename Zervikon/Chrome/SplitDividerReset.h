#pragma once
// The pieces between the window's stored split fractions and its two-pane splitters:
// WorkspaceSplitSizing puts a splitter's divider at a fraction whenever the splitter is shown,
// resized or handed another fraction; SplitDividerReset writes a dragged divider's fraction back
// and puts a double-clicked divider in the middle; ComparisonSplit keeps the panes of the
// comparison split from narrowing past their limits. The fraction is the first pane's length over
// the splitter's length less its handle.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QSplitter;

namespace zv {

namespace SplitDivider {
// Moves the divider of a two-pane splitter to `position` (clamped to what the splitter allows),
// unless it lies within half a point of it already.
void set(QSplitter* splitter, double position);
// The splitter's length along its orientation less its handle.
double usableLength(const QSplitter* splitter);
double firstLength(const QSplitter* splitter);
// Whether the splitter puts its panes side by side (the vertical divider of the window's state).
bool isVertical(const QSplitter* splitter);
// The two-pane splitter whose divider lies under `windowPos` inside `view`, front to back, a
// splitter inside a pane before the one that holds it; within 3 points or half the handle.
QSplitter* at(const QPointF& windowPos, QWidget* view);
} // namespace SplitDivider

// The narrowest widths of the work area's split beside the comparison documents (the link and
// grade steps): the document pane alone may shrink to 330 points; while the view is split, the
// document pane and the comparison pane keep 355 each.
namespace ComparisonSplit {
inline constexpr int documentMinimumWidth = 330;
inline constexpr int splitMinimumWidth = 355;
// Sets both panes' narrowest widths for the view split (the comparison pane shown) or not.
void setMinimumWidths(QWidget* document, QWidget* comparison, bool split);
} // namespace ComparisonSplit

// Placed inside the second pane of a splitter; takes no clicks and draws nothing.
class WorkspaceSplitSizing : public QWidget {
    Q_OBJECT
public:
    WorkspaceSplitSizing(double fraction, bool isVertical, QWidget* pane);
    void set(double fraction, bool isVertical);
    double fraction() const { return fraction_; }
    QSplitter* observedSplitter() const { return observed_; }
    bool placementScheduled() const { return scheduled_; }
    // Finds the splitter again and queues a placement when something changed.
    void schedulePlacement();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSplitter* findSplitter() const;
    void place();

    double fraction_ = 0.5;
    bool vertical_ = true;
    QPointer<QSplitter> observed_;
    std::optional<double> appliedFraction_;
    std::optional<int> appliedLength_;
    bool scheduled_ = false;
};

// Watches the left mouse clicks of the window that holds `content` (the window's main content), on
// the dividers that a WorkspaceSplitSizing places.
class SplitDividerReset : public QObject {
    Q_OBJECT
public:
    explicit SplitDividerReset(QWidget* content);
    ~SplitDividerReset() override;

    // The window's fractions: side-by-side splitters write the comparison fraction, stacked ones
    // the reference fraction; an absent one leaves its splitters alone.
    void setComparisonFraction(std::function<void(double)> write) { comparison_ = std::move(write); }
    void setReferenceFraction(std::function<void(double)> write) { reference_ = std::move(write); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handlePress(QWidget* receiver, QMouseEvent* event);
    void scheduleCapture();
    void capture();
    const std::function<void(double)>& binding(const QSplitter* splitter) const;

    QPointer<QWidget> content_;
    std::function<void(double)> comparison_;
    std::function<void(double)> reference_;
    QPointer<QSplitter> dragged_;
    int initialLength_ = 0;
    // The event being delivered; a mouse event propagated to a parent is seen again.
    quint64 lastTimestamp_ = 0;
    int lastType_ = 0;
};

} // namespace zv
