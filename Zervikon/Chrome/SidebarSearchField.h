#pragma once
// The search field at the top of the sidebars. It takes the focus only when clicked, tabbed into
// or asked for (requestFocus), never because its window picks a first widget; it draws its focus
// ring and text selection in the step's tint; its clear button and Escape empty the query and
// keep the focus in the field.
#include <QColor>
#include <QLineEdit>

class QAction;

namespace zv {

// Selected text of a text widget on the tint at 35 % (line edits, text edits, plain text edits).
void applyWorkspaceSelectionTint(QWidget* textWidget, const QColor& tint);

class SidebarSearchField final : public QLineEdit {
    Q_OBJECT
public:
    SidebarSearchField(const QString& placeholder, const QColor& tint, QWidget* parent = nullptr);

    // The bound query: shown when it differs from the field's text, so an update never disturbs
    // the text being typed.
    void setQuery(const QString& query);
    const QString& query() const { return query_; }
    // The placeholder, also the field's accessible name.
    void setPlaceholder(const QString& placeholder);
    void setTint(const QColor& tint);
    const QColor& tint() const { return tint_; }

    // Empties the field and the query and keeps the focus; nothing when the field is disabled.
    void clearSidebarQuery();
    // Focuses the field on request of the program or assistive technology.
    void requestFocus();
    // Whether a focus change for `reason` may focus the field now.
    bool acceptsFocus(Qt::FocusReason reason) const;
    QAction* clearAction() const { return clear_; }

Q_SIGNALS:
    // The teacher typed or cleared: the new query.
    void queryChanged(const QString& query);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void report(const QString& text);
    void updateClearButton();

    QString query_;
    QColor tint_;
    QAction* clear_ = nullptr;
    bool explicitFocusRequest_ = false;
    // The field had the focus when its window, a popup or the menu bar took it away.
    bool keepsFocus_ = false;
};

// The outline over a text entry of the manual-entry and import sheets: a 2-point line in the
// step's accent while the entry has the focus, a faint 1-point line otherwise. Takes no clicks.
class WorkspaceEntryOutline final : public QWidget {
public:
    WorkspaceEntryOutline(const QColor& accent, QWidget* parent = nullptr);
    void setFocused(bool focused);
    bool isFocused() const { return focused_; }
    void setAccent(const QColor& accent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
    bool focused_ = false;
};

} // namespace zv
