/*
 * Builds the text labels, symbol rows and dividers of the cloud sheets, with colours and fonts
 * derived from the palette and font found at creation. The secondary and symbol variants start
 * from the plain text label and then change its colour or wrapping. A separate helper reads the
 * shown texts back from a widget's labels.
 */
#include "Zervikon/CloudRun/CloudSheetParts.h"

#include "Zervikon/Chrome/Symbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace zv::CloudSheetParts {

QString shownLabelTexts(const QWidget* widget)
{
    QStringList texts;
    // Icon labels hold a pixmap and no text, so the empty test drops them. isVisibleTo also counts
    // labels of a sheet that is not on screen yet, unless they are hidden themselves.
    for (const QLabel* l : widget->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->isVisibleTo(widget))
            texts.append(l->text());
    return texts.join(QLatin1Char('\n'));
}

QColor secondaryColor(const QWidget* widget)
{
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(0.62);
    return c;
}

QColor orange() { return QColor(255, 149, 0); }

QLabel* text(const QString& content, QWidget* parent, double pointScale, bool semibold)
{
    auto* label = new QLabel(content, parent);
    // Keeps Qt from reading markup into the content, such as angle brackets in a label.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    if (pointScale != 1.0)
        f.setPointSizeF(f.pointSizeF() * pointScale);
    if (semibold)
        f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

QLabel* secondaryText(const QString& content, QWidget* parent)
{
    QLabel* label = text(content, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, secondaryColor(parent));
    label->setPalette(p);
    return label;
}

QWidget* symbolLabel(const QString& symbol, const QString& content, const QColor& color, QWidget* parent,
                     double pointScale, bool semibold, const QColor& textColor)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* label = text(content, row, pointScale, semibold);
    label->setWordWrap(false);
    if (textColor.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, textColor);
        label->setPalette(p);
    }
    // Needs the label's final font, so the icon is created after the label but laid out before it.
    const int size = QFontMetrics(label->font()).height();
    auto* icon = new QLabel(row);
    icon->setPixmap(Symbols::pixmap(symbol, size, color, row->devicePixelRatioF()));
    icon->setFixedSize(size, size);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    return row;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // Plain draws the line in WindowText, the role recoloured below.
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

} // namespace zv::CloudSheetParts
