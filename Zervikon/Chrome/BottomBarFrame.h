#pragma once
// A pane that holds a floating bar centred over its bottom edge, 12 points up (the proposal bars
// over a scan).
#include <QWidget>

namespace zv {

class BottomBarFrame final : public QWidget {
public:
    explicit BottomBarFrame(QWidget* parent) : QWidget(parent) {}
    // The floating bar, a child of this frame; none for no bar.
    QWidget* bar = nullptr;
    // Sizes the bar to its hint and places it; call after its content changes.
    void placeBar();

protected:
    void resizeEvent(QResizeEvent*) override { placeBar(); }
};

} // namespace zv
