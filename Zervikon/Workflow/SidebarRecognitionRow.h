#pragma once
// The bottom row of the assign and link sidebars while work is still open: the wide button that
// starts recognition, a thin divider and the chevron that opens the recognition menu, on a
// rounded background in the step's colour. It shows a row as RecognitionControls derives it.
#include "Zervikon/ProjectWindow/RecognitionControls.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QToolButton;
class QFrame;

namespace zv {

class SidebarRecognitionRow final : public QWidget {
public:
    explicit SidebarRecognitionRow(QWidget* parent = nullptr);

    void display(const RecognitionControls::Row& row, const QColor& accent);
    const RecognitionControls::Row& shown() const { return row_; }

    QToolButton* mainButton() const { return main_; }
    QToolButton* optionsButton() const { return options_; }

    // The main button was pressed (only while it is enabled).
    std::function<void()> onRecognize;
    // The chevron was pressed; it is the recognition menu's anchor.
    std::function<void(QWidget* anchor)> onOptions;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecognitionControls::Row row_;
    QColor accent_;
    QToolButton* main_;
    QFrame* divider_;
    QToolButton* options_;
};

} // namespace zv
