// Stub until the web documents are built; their menu items are disabled meanwhile.
#include "Zervikon/Settings/ReleaseNotesWindow.h"

namespace zv {

void ReleaseNotesWindow::show(WebsiteDocument) {}

} // namespace zv
