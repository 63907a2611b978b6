#pragma once

namespace zv {
class ProjectExportSettings;

// The library window of exam-paper templates.
class ExamPaperLibraryWindow {
public:
    // Opens or brings the window to the front; `importImmediately` starts a PDF import at once.
    static void show(ProjectExportSettings& projectExport, bool importImmediately);
    // The chooser in which the teacher picks the active project's exam paper; nothing without an
    // active project.
    static void choose(ProjectExportSettings& projectExport);
};

} // namespace zv
