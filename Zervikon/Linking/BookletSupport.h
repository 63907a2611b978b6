#pragma once
#include "Zervikon/Model/Records.h"

#include <QList>

namespace zv {
struct Project;
class ScanFile;

namespace BookletSupport {

// Converts the booklet page groups of a version-1 project's scans into the current sheet model.
// Throws PDFSupportError::invalidScan when a scan's PDF cannot be opened or is locked.
void migrate(Project& project);

// The A3 sheets of one scan: its stored sheets without those whose pages are all removed, or, for a
// booklet scan without stored sheets, sheets derived from its page groups. Never fails.
QList<OverprintSheet> overprintSheets(const ScanFile& scan);

} // namespace BookletSupport
} // namespace zv
