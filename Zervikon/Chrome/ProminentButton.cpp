/*
 * Replaces the button's own style sheet with one built from the accent, written as #RRGGBB without
 * its alpha, and a darker shade for the pressed state.
 */
#include "Zervikon/Chrome/ProminentButton.h"

#include <QPushButton>

namespace zv {

void makeProminent(QPushButton* button, const QColor& accent)
{
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;padding:5px 14px;"
                       "font-weight:600;}QPushButton:pressed{background:%2;}"
                       "QPushButton:disabled{background:rgba(128,128,128,90);color:rgba(255,255,255,170);}")
            .arg(accent.name(), accent.darker(115).name()));
}

} // namespace zv
