#pragma once
// A run of the core test binary that stands for another running app with a project open: it takes
// the project's lock and says "ready" on its output, or, when someone else has the project open,
// says "held PID" with that owner's process and ends. Holding the lock, it lets go (removing the
// lock file, as the app does when it closes the project or quits) when a line comes on its input.
#include <QString>

namespace zv::test {

inline constexpr const char* heldLockFlag = "--hold-document-lock";

int holdLockUntilTold(const QString& projectPath);

} // namespace zv::test
