#pragma once

namespace zv {
struct Project;

namespace BookletSupport {

// Converts the booklet page groups of a version-1 project's scans into the current sheet model.
// Throws PDFSupportError::invalidScan when a scan's PDF cannot be opened or is locked.
void migrate(Project& project);

} // namespace BookletSupport
} // namespace zv
