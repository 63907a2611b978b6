#pragma once
#include "Zervikon/Lists/SavedAssessmentList.h"

namespace zv {
class ProjectExportSettings;

// The library window of saved class lists (students) or test question lists (questions): one
// window per kind for the whole app.
class AssessmentListLibraryWindow {
public:
    static void show(ManualAssessmentEntryKind kind, ProjectExportSettings& projectExport);
};

} // namespace zv
