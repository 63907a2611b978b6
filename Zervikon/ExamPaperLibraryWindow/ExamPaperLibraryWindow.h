#pragma once
// The exam-paper library window: "Examenpapier beheren" (manage mode: one window for the app's
// life, made by the first `show`; closing only hides it) or "Examenpapier kiezen" (choose mode: a
// new window for every `choose`, which writes the chosen variant into the active project).
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryView.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zv {
class ProjectExportSettings;

class ExamPaperLibraryWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize contentSize{790, 630};
    static constexpr QSize minimumContentSize{650, 490};

    // Opens or brings the manage window to the front; `importImmediately` starts a PDF import at
    // once (an open window is asked through the import request, which every library window
    // answers).
    static void show(ProjectExportSettings& projectExport, bool importImmediately);
    // A new choose window for the active project; nothing without an active project.
    static void choose(ProjectExportSettings& projectExport);

    static ExamPaperLibraryWindow* manager();
    static ExamPaperLibraryWindow* chooser();
    // Tests: the services of the windows made from now on, and dropping the windows made so far.
    static void setServicesForTesting(std::optional<ExamPaperLibraryView::Services> services);
    static void discardForTesting();

    ExamPaperLibraryWindow(ProjectExportSettings* projectExport, bool choosing, bool importImmediately,
                           ExamPaperLibraryView::Services services = {});
    ExamPaperLibraryView* view() const { return view_; }
    // Shows the window, makes it key and brings it to the front.
    void present();

private:
    ExamPaperLibraryView* view_;
};

} // namespace zv
