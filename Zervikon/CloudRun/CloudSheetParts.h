#pragma once
// Small widget parts shared by the cloud sheets: texts in the secondary colour, a title with a
// symbol, a divider, a label with a symbol.
#include <QColor>
#include <QString>

class QLabel;
class QWidget;
class QFrame;

namespace zv::CloudSheetParts {

// Plain, wrapping text in the secondary colour.
QLabel* secondaryText(const QString& text, QWidget* parent);
// Plain text; `pointScale` times the default size, optionally bold.
QLabel* text(const QString& text, QWidget* parent, double pointScale = 1.0, bool semibold = false);
// The symbol in `color` beside the text, one row.
QWidget* symbolLabel(const QString& symbol, const QString& text, const QColor& color, QWidget* parent,
                     double pointScale = 1.0, bool semibold = false, const QColor& textColor = QColor());
QFrame* divider(QWidget* parent);
// The secondary colour of a widget's palette.
QColor secondaryColor(const QWidget* widget);
// The orange of proposals and checks.
QColor orange();
// The texts of the labels that `widget` shows, one a line, in the order of its children.
QString shownLabelTexts(const QWidget* widget);

} // namespace zv::CloudSheetParts
