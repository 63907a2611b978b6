#pragma once

namespace zv {
class ProjectExportSettings;

// The library window of exam-paper templates.
class ExamPaperLibraryWindow {
public:
    // Opens or brings the window to the front; `importImmediately` starts a PDF import at once.
    static void show(ProjectExportSettings& projectExport, bool importImmediately);
};

} // namespace zv
