// Stub until the settings window is built: a window with the pane's name.
#include "Zervikon/Settings/ZervikonSettingsWindow.h"

#include "Zervikon/Chrome/StubWindow.h"
#include "Zervikon/Session/ProjectExportSettings.h"

namespace zv {

namespace {
// The pane of the latest call that named one. It lives as long as the process, so a later call
// without a pane comes back to it.
std::optional<ZervikonSettingsWindow::Pane> g_lastPane;

QString paneTitle(ZervikonSettingsWindow::Pane pane)
{
    switch (pane) {
    case ZervikonSettingsWindow::Pane::general: return QStringLiteral("Algemeen");
    case ZervikonSettingsWindow::Pane::account: return QStringLiteral("Account");
    case ZervikonSettingsWindow::Pane::grading: return QStringLiteral("Zervikon");
    case ZervikonSettingsWindow::Pane::analysis: return QStringLiteral("Analyse");
    case ZervikonSettingsWindow::Pane::exportOptions: return QStringLiteral("Export");
    }
    return {};
}
} // namespace

void ZervikonSettingsWindow::show(ZervikonAccount&, ProjectExportSettings& projectExport, std::optional<Pane> pane)
{
    projectExport.refresh();
    // Stored before the value is read below, so a requested pane is shown at once. Without a
    // request the remembered one is used, and until a pane has been requested the choice falls
    // back to the general one.
    if (pane)
        g_lastPane = pane;
    const Pane shown = g_lastPane.value_or(Pane::general);
    StubWindow::show(QStringLiteral("zervikon-settings"), QStringLiteral("Instellingen"),
                            QStringLiteral("Paneel %1. De instellingen volgen in een latere versie van Zervikon.")
                                .arg(paneTitle(shown)),
                            QSize(620, 420));
}

} // namespace zv
