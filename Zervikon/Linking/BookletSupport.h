#pragma once
#include "Zervikon/Model/PageRef.h"

#include <QList>

namespace zv {
struct Project;

namespace BookletSupport {

// Converts the booklet page groups of a version-1 project's scans into the current sheet model.
// Throws PDFSupportError::invalidScan when a scan's PDF cannot be opened or is locked.
void migrate(Project& project);

// The project's scan pages grouped into linking sheets (the pages of one folded sheet together),
// in display order.
QList<QList<PageRef>> linkingSheets(const Project& project);

} // namespace BookletSupport
} // namespace zv
