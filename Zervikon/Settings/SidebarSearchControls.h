#pragma once
// The row at the top of every step sidebar: the search field taking the remaining width and the
// sort button beside it (two arrows and a chevron in the step's tint), 8 points from the edges.
#include <QColor>
#include <QToolButton>
#include <QWidget>

namespace zv {
class SidebarSearchField;

// The sort button of a sidebar: up-and-down arrows and a small chevron in the tint, 5 points
// apart with 6 points of padding, at least 22 points high; a soft wash under the pointer. A menu
// set on it opens under it at a press.
class WorkspaceSortButton final : public QToolButton {
    Q_OBJECT
public:
    WorkspaceSortButton(const QString& title, const QColor& tint, QWidget* parent = nullptr);
    void setTint(const QColor& tint);
    const QColor& tint() const { return tint_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor tint_;
};

class SidebarSearchControls final : public QWidget {
    Q_OBJECT
public:
    SidebarSearchControls(const QString& searchPrompt, const QString& sortTitle, const QColor& tint,
                          QWidget* parent = nullptr);
    SidebarSearchField* field() const { return field_; }
    WorkspaceSortButton* sortButton() const { return sort_; }
    void setTint(const QColor& tint);

private:
    SidebarSearchField* field_;
    WorkspaceSortButton* sort_;
};

} // namespace zv
