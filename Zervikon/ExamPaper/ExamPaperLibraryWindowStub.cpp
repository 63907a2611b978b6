// Stub until the exam-paper library window is built; its menu item is disabled meanwhile.
#include "Zervikon/ExamPaper/ExamPaperLibraryWindow.h"

namespace zv {

void ExamPaperLibraryWindow::show(ProjectExportSettings&, bool) {}
void ExamPaperLibraryWindow::choose(ProjectExportSettings&) {}

} // namespace zv
