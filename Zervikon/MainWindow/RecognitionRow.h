#pragma once
// The recognition row of the assign and link sidebars: a wide button that starts recognising
// names or questions (in the link step the cloud question recognition), a thin divider and a
// chevron that opens the recognition menu. A local run first passes the local model's offer.
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QColor>
#include <QWidget>

class QAbstractButton;

namespace zv {
class ProjectWindowController;

class RecognitionRow : public QWidget {
    Q_OBJECT
public:
    RecognitionRow(ProjectWindowController& controller, ScanRecognitionScope scope, QWidget* parent = nullptr);

    // Follows the step, the project, the running recognition and the cloud reason.
    void refresh();

    QAbstractButton* mainButton() const { return main_; }
    QAbstractButton* optionsButton() const { return options_; }
    double tintOpacity() const { return tintOpacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    void openMenu();

    ProjectWindowController& controller_;
    ScanRecognitionScope scope_;
    QAbstractButton* main_;
    QWidget* divider_;
    QAbstractButton* options_;
    QColor tint_;
    double tintOpacity_ = 0.1;
    bool cloud_ = false;
};

} // namespace zv
