#include "Platform/Document/PlainMessageBox.h"

#include "Platform/Text/ShownText.h"

#include <QLabel>
#include <QMessageBox>

namespace zv {

void setPlainTexts(QMessageBox& box, const QString& text, const QString& informative)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text::shownText(text));
    box.setInformativeText(text::shownText(informative));
    // The informative label keeps Qt's automatic format whatever the box's own is.
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

} // namespace zv
