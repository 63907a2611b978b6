#pragma once
// The project window's way into the entry sheet: opens it over the window for the project's
// students or questions, applies a save to the project as one undo step and closes the sheet, or
// shows why applying failed and keeps the sheet open.
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"

namespace zv {
class MarkingDocument;
class ProjectDocument;
struct Project;

namespace ProjectListEntry {

// What the window adds to a save.
struct SaveHooks {
    // Changes the copy of the project the edit is applied to, before it is applied.
    std::function<void(const QList<ManualAssessmentDraftRow>& rows, Project& copy)> preparing;
    // Writes the edited project into the document (one undo step); `copy` is the project it was
    // made from. None: the document's own write.
    std::function<void(const Project& copy, const MarkingDocument& edited)> write;
};

// `window` is the project window (or any widget in it). Returns the open sheet.
ManualAssessmentEntrySheet* open(QWidget* window, ProjectDocument& document, ManualAssessmentEntryKind kind,
                                 ManualAssessmentEntrySheet::Options options = {}, SaveHooks hooks = {});

} // namespace ProjectListEntry
} // namespace zv
