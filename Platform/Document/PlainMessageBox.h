#pragma once
// The texts of a message box, shown as plain text: they hold names (of files, projects, people)
// that anyone can give, so a name with tags is never drawn as markup and one with direction or
// invisible characters never turns or hides the sentence around it.
#include <QString>

class QMessageBox;

namespace zv {

// Sets the box's text and informative text (text::shownText), both plain text, however the box
// was made; an empty informative text leaves none.
void setPlainTexts(QMessageBox& box, const QString& text, const QString& informative = {});

} // namespace zv
