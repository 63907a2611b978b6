// Stub until the help book is built.
#include "Zervikon/Settings/HelpWindow.h"

#include <QLabel>

namespace zv {

QWidget* HelpWindow::create(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("De helppagina's volgen in een latere versie van Zervikon."), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace zv
