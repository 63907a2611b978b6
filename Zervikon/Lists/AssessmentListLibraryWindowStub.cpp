// Stub until the list library is built; its menu items are disabled meanwhile.
#include "Zervikon/Lists/AssessmentListLibraryWindow.h"

namespace zv {

void AssessmentListLibraryWindow::show(ManualAssessmentEntryKind, ProjectExportSettings&) {}

} // namespace zv
