#pragma once
// The header above the document pane of the assign and link steps: whose scan or which reference
// document is shown, the page or question in view under it, and the "Koppelacties" menu button
// with the step's link actions. The window's fixed header height, 10 points of padding.
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace zv {
class ScoreMenuButton;

class AssignmentHeader final : public QWidget {
public:
    explicit AssignmentHeader(QWidget* parent = nullptr);

    // The first line; the second, left out when none; the menu's items and whether it opens.
    void display(const QString& title, const std::optional<QString>& detail, const QList<ActionMenuItem>& items,
                 bool enabled);

    QString title() const;
    // The second line; empty while it is left out.
    QString detail() const;
    ScoreMenuButton* actionsButton() const { return actions_; }

private:
    QLabel* title_;
    QLabel* detail_;
    ScoreMenuButton* actions_;
};

} // namespace zv
