#pragma once
// Printing and export from the analysis sidebars: the split print button's state and the pages the
// sidebar print ranges stand for.
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/AnalysisStep/AnalysisStudents.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {

namespace AnalysisPrinting {

inline const QString printA4Title = QStringLiteral("Print A4…");
inline const QString printA3Title = QStringLiteral("Print A3-overdruk…");
inline const QString optionsTitle = QStringLiteral("Print- en exportopties");
inline const QString exportItemTitle = QStringLiteral("Exporteer als pdf…");
inline const QString a4UnavailableReason = QStringLiteral("Importeer leerlingwerk");
inline const QString a3UnavailableReason = QStringLiteral("Importeer dubbelzijdige A3-scans voor overdruk.");

struct ButtonState {
    bool active = false;
    std::optional<QString> reason; // shown while inactive
    friend bool operator==(const ButtonState&, const ButtonState&) = default;
};
ButtonState buttonState(bool enabled, const QString& unavailableReason, bool emptySelection, bool recognitionActive);
ButtonState a4ButtonState(const Project& project, const WindowState& state, bool recognitionActive);
ButtonState a3ButtonState(const WindowState& state, bool listsPages, bool recognitionActive);

// The pages the A4 print and export cover, in project page order; none without an explicit range.
std::optional<QList<PageRef>> selectedA4ExportPages(const Project& project, const WindowState& state);
// The sides of an explicit A3 range; none otherwise.
std::optional<QSet<AnalysisOverprintPage>> selectedA3ExportPages(const WindowState& state);

} // namespace AnalysisPrinting
} // namespace zv
