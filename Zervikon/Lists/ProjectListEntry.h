#pragma once
// The project window's way into the entry sheet: opens it over the window for the project's
// students or questions, applies a save to the project as one undo step and closes the sheet, or
// shows why applying failed and keeps the sheet open.
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"

namespace zv {
class ProjectDocument;

namespace ProjectListEntry {

// `window` is the project window (or any widget in it). Returns the open sheet.
ManualAssessmentEntrySheet* open(QWidget* window, ProjectDocument& document, ManualAssessmentEntryKind kind,
                                 ManualAssessmentEntrySheet::Options options = {});

} // namespace ProjectListEntry
} // namespace zv
