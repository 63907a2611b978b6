#pragma once
// The one settings window.
#include <optional>

namespace zv {
class ProjectExportSettings;
class ZervikonAccount;

class ZervikonSettingsWindow {
public:
    enum class Pane { general, account, grading, analysis, exportOptions };
    // Creates the window on first use, refreshes the export settings, selects `pane` (none: the
    // pane selected last) and brings the window to the front.
    static void show(ZervikonAccount& account, ProjectExportSettings& projectExport, std::optional<Pane> pane);
};

} // namespace zv
