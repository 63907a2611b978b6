#pragma once
// Where a button that opens an action menu drawn by its owner sits in its window, so the owner
// can place the menu under it, aligned to the window's top-right corner.
#include <QPointer>
#include <QWidget>
#include <optional>

namespace zv::ActionMenuAnchor {

struct Position {
    // From the top of the window's content down to the control's bottom edge; never negative.
    double top = 0;
    // From the control's right edge to the content's right edge; negative when it reaches beyond.
    double trailing = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// Kept by the owner per menu; outlives the controls it is handed.
class Location {
public:
    void setView(QWidget* view) { view_ = view; }
    QWidget* view() const { return view_; }
    // None before a control is set, after it has gone, or while it is in no shown window.
    std::optional<Position> position() const;

private:
    QPointer<QWidget> view_;
};

} // namespace zv::ActionMenuAnchor
