#pragma once
// A run of the core test binary that stands for an app killed between a change and a save: it
// opens a project file through the document layer, changes it, lets the autosave write its recovery
// copy, says "ready" on its output and waits to be killed.
#include <QString>

namespace zv::test {

inline constexpr const char* killedRunFlag = "--change-autosave-and-wait";
// The class name the run gives the project.
inline const QString killedRunClassName = QStringLiteral("4b (niet bewaard)");

int runUntilKilled(const QString& projectPath, const QString& recoveryFolder);

} // namespace zv::test
