#pragma once
// What the analysis step's previews show and how their edits reach the project: the A4 preview
// of one student's corrected pages, the A3 overprint preview of one scan file, and the edit
// callbacks of both.
#include "Zervikon/Canvas/AnalysisCorrectionActions.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/ProjectExamPaper.h"
#include "Zervikon/Model/WorkspaceState.h"
#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PageCorrections.h"
#include "Zervikon/PDF/ReferenceLocation.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <variant>

namespace zv {

struct AnalysisDocumentPreview {
    struct A4 {
        QList<PDFExportPage> pages;
    };
    struct A3 {
        QByteArray scanData;
        QList<PDFOverprintSide> sides;
    };
    std::variant<A4, A3> source = A4{};
    qint64 index = 0;
    std::optional<ReferenceLocation> focus;
    std::optional<QString> questionNumber;
    QColor correctionInk = PDFSupport::correctionInk();
    std::optional<QUuid> navigationID;
    std::optional<QUuid> pageFitRequest;
    std::optional<qint64> resumedPage;
    std::optional<PDFWorkspaceZoom> workspaceZoom;
    bool invertsPDFColors = false;
    bool showsPrintableMargins = false;
    std::function<void(qint64 page)> onVisiblePageChanged;
    QHash<PageRef, PageCorrections> pageCorrections;
    QList<PageRef> correctionPages;
    std::optional<QUuid> overprintScanID;
    AnalysisCorrectionActions correctionActions;
};

} // namespace zv
