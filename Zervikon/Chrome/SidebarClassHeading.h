#pragma once
// The one-line heading at the top of the sidebar with the class's name or the test's label. A
// double-click turns it into an edit field in the step's tint; Return or leaving the field
// commits, Escape cancels. The heading never changes the project: it hands each committed name to
// onRename and the context menu's "Voeg leerling toe" to onAddStudent.
#include "Zervikon/Chrome/SidebarClassHeadingRules.h"

#include <QLineEdit>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace zv {

class SidebarClassHeading : public QLineEdit {
    Q_OBJECT
public:
    using Kind = SidebarClassHeadingRules::Kind;

    SidebarClassHeading(Kind kind, const QColor& tint, QWidget* parent = nullptr);
    // Commits an edit in progress; the rename then arrives on a later turn of the event loop.
    ~SidebarClassHeading() override;

    Kind kind() const { return kind_; }
    // The name to show (none: the placeholder of the kind). An edit in progress is never
    // overwritten.
    void display(const std::optional<QString>& name);
    std::optional<QString> savedName() const { return savedName_; }
    // Receives a committed new name, or none when the committed text is empty.
    void setOnRename(std::function<void(std::optional<QString>)> onRename) { onRename_ = std::move(onRename); }
    // None: no context menu; false: its item is shown disabled.
    void setCanAddStudent(std::optional<bool> can) { canAddStudent_ = can; }
    void setOnAddStudent(std::function<void()> onAddStudent) { onAddStudent_ = std::move(onAddStudent); }
    void setTint(const QColor& tint);
    QColor tint() const { return tint_; }

    // Starts an in-place edit with the shown name selected; false when already editing or not
    // in a shown window.
    bool beginEditing();
    void finish(bool save, bool resign, bool deferRename);
    bool isEditing() const { return editing_; }

    // The context menu while not editing; none without canAddStudent.
    std::unique_ptr<QMenu> makeContextMenu();
    void addStudent();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void configure();
    void restyle();

    Kind kind_;
    QColor tint_;
    std::optional<bool> canAddStudent_;
    std::function<void(std::optional<QString>)> onRename_;
    std::function<void()> onAddStudent_;
    std::optional<QString> savedName_;
    bool editing_ = false;
    bool restyling_ = false;
};

} // namespace zv
