#pragma once
// A run of the core test binary that stands for another running app with a project open: it takes
// the project's lock and says "ready" on its output; when someone else has the project open, it
// says "held PID" with that owner's process (0 when the lock file does not tell) and ends, and
// "none" when it can take no lock and nobody holds one. Holding the lock, it lets go (removing the
// lock file, as the app does when it closes the project or quits) when a line comes on its input.
// Given a user id, it runs as that user (the test runs as root): another user at the same folder.
#include <QString>
#include <optional>
#include <sys/types.h>

namespace zv::test {

inline constexpr const char* heldLockFlag = "--hold-document-lock";

int holdLockUntilTold(const QString& projectPath, std::optional<uid_t> user = std::nullopt);

} // namespace zv::test
