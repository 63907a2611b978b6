#pragma once
// The per-project copy of the window state in the user preferences, keyed by the file's path.
#include "Zervikon/Model/WorkspaceState.h"

#include <QRectF>
#include <QString>
#include <optional>

namespace zv {
class Preferences;

namespace ProjectWorkspaceStore {

inline const QString preferencesKey = QStringLiteral("ProjectLocalWorkspaceState.v1");

// The per-path window state kept in the user defaults.
struct State {
    std::optional<QRectF> frame;
    std::optional<ProjectWorkspaceResume> resume;
    PDFViewMap pdfViews;
    friend bool operator==(const State&, const State&) = default;
};

// The standardized form of a project path ("." and ".." resolved); empty for no path.
QString standardizedPath(const QString& path);

// The state stored for a file path; nothing when there is none or it does not decode.
std::optional<State> load(const QString& filePath, const Preferences& defaults);
// Stores the state for a file path; other paths' entries stay. Does nothing when encoding fails.
void save(const std::optional<QRectF>& frame, const std::optional<ProjectWorkspaceResume>& resume,
          const PDFViewMap& pdfViews, const QString& filePath, Preferences& defaults);

} // namespace ProjectWorkspaceStore

ZV_DECLARE_CODEC(ProjectWorkspaceStore::State);

} // namespace zv
