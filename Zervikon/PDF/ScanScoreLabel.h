#pragma once
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/PDF/PDFExportRecords.h"

#include <QString>

namespace zv {

// One score label on a scan page.
struct ScanScoreLabel {
    QString questionID; // the question's label
    PageRef page;
    PDFExportScore score;
    friend bool operator==(const ScanScoreLabel&, const ScanScoreLabel&) = default;
};

} // namespace zv
