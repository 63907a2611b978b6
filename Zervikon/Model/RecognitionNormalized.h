#pragma once
#include <QString>
#include <QStringView>

namespace zv::Recognition {

// The one text fold for comparing names and labels: case- and diacritic-insensitive, split at
// every character that is neither a letter nor a number, pieces joined with single spaces.
// Full case folding (ß -> ss); diacritics are dropped after canonical decomposition.
// "Jan-Willem  d'Éspinay" -> "jan willem d espinay"; "3.1" -> "3 1"; "?!" -> "".
QString normalized(QStringView text);

} // namespace zv::Recognition
