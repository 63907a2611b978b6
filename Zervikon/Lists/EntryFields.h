#pragma once
// The common look of the entry sheet's text entries: the entry on a rounded plate with the entry
// outline, drawn in the step's accent while the entry has the focus; the sheet's fonts and its
// divider.
#include <QColor>
#include <QWidget>

class QFrame;
class QLineEdit;

namespace zv {
class WorkspaceEntryOutline;

class EntryFrame final : public QWidget {
    Q_OBJECT
public:
    // Takes `editor` as its child, padded 7 points left and right and 5 above and below.
    EntryFrame(QWidget* editor, const QColor& accent, QWidget* parent = nullptr, QMargins padding = {7, 5, 7, 5});
    QWidget* editor() const { return editor_; }
    void setFocused(bool focused);
    bool isFocused() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* editor_;
    WorkspaceEntryOutline* outline_;
};

// A one-line field without bezel for an entry frame: `title` is its accessible name and, without a
// prompt, its placeholder.
QLineEdit* makeEntryLine(const QString& title, const QString& prompt, bool trailing, QWidget* parent = nullptr);

namespace EntryFonts {
QFont title(const QFont& base);     // the sheet's title
QFont headline(const QFont& base);  // section heads
QFont callout(const QFont& base);
QFont caption(const QFont& base);
} // namespace EntryFonts

// The secondary text colour of `palette`.
QColor secondaryText(const QPalette& palette, qreal opacity = 0.62);
// The hairline above a sheet's buttons, in the secondary text colour at 16 %.
QFrame* sheetDivider(QWidget* parent);

} // namespace zv
