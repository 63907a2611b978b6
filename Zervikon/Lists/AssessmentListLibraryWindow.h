#pragma once
// The library windows of saved class lists (students) and test question lists (questions): one
// window per kind for the app's life, made on first use. Closing only hides it; showing a closed
// window gives it a fresh view, centred on the screen of the active window.
#include "Zervikon/Model/SavedAssessmentList.h"

#include <QPointer>
#include <QWidget>

namespace zv {
class AssessmentListLibraryView;
class ProjectExportSettings;

class AssessmentListLibraryWindow final : public QWidget {
    Q_OBJECT
public:
    static void show(ManualAssessmentEntryKind kind, ProjectExportSettings& projectExport);
    // The window of the kind once it was shown; null before.
    static AssessmentListLibraryWindow* existing(ManualAssessmentEntryKind kind);

    explicit AssessmentListLibraryWindow(ManualAssessmentEntryKind kind);
    ManualAssessmentEntryKind kind() const { return kind_; }
    AssessmentListLibraryView* view() const;
    void present(ProjectExportSettings* projectExport);

private:
    ManualAssessmentEntryKind kind_;
    QPointer<QWidget> view_;
};

} // namespace zv
