#pragma once
// The screen a step shows while the project is not ready for it: what the step waits for, a
// checklist of what the project has and lacks, and a button back to the assign or grading step.
#include "Zervikon/Chrome/WorkspaceReadiness.h"

#include <QScrollArea>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace zv {

// A symbol in a tinted square, a title and a wrapping subtitle, centred.
class WorkspaceStageHeading : public QWidget {
    Q_OBJECT
public:
    WorkspaceStageHeading(const QString& title, const QString& subtitle, const QString& symbol, const QColor& accent,
                          QWidget* parent = nullptr);
    void set(const QString& title, const QString& subtitle, const QString& symbol, const QColor& accent);

private:
    class Badge;
    Badge* badge_;
    QLabel* title_;
    QLabel* subtitle_;
};

class WorkspaceBlockedView : public QScrollArea {
    Q_OBJECT
public:
    // `onContinue` absent: no button. `buttonStep` tints the button (the step in view).
    WorkspaceBlockedView(BlockedGoal goal, const WorkspaceReadiness& readiness, const QColor& accent,
                         std::function<void()> onContinue, WorkStep buttonStep, QWidget* parent = nullptr);
    QPushButton* continueButton() const { return button_; }
    // Whether the file and assignment panels stand side by side.
    bool panelsSideBySide() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void arrange();
    BlockedGoal goal_;
    QWidget* content_;
    QBoxLayout* panels_ = nullptr;
    QWidget* filePanel_ = nullptr;
    QWidget* setPanel_ = nullptr;
    QPushButton* button_ = nullptr;
};

} // namespace zv
