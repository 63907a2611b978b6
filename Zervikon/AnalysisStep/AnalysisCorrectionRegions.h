#pragma once
// The preview's display states and the editable correction layers laid over a document rendered
// without corrections, with the callbacks through which their edits go out.
#include "Zervikon/Canvas/AnalysisCorrectionActions.h"
#include "Zervikon/AnalysisStep/AnalysisPDFRenderCache.h"
#include "Zervikon/Workflow/AnalysisDocumentPreview.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/PageCorrections.h"
#include "Zervikon/PDF/ScanScoreLabel.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <optional>

namespace zv {

namespace AnalysisPreview {

enum class Display { empty, loading, failed, viewer };

// The document rendered for a source, kept by the view while its identity lasts.
struct Rendered {
    AnalysisPreviewSource source; // background-only
    AnalysisRenderResult result;
};

// What the preview shows for its source and what it has rendered.
Display display(const AnalysisPreviewSource& source, const std::optional<Rendered>& rendered);
// "Geen gekoppelde pagina’s" (a4) or "Geen A3-vellen" (a3).
QString emptyTitle(AnalysisPreviewSource::Kind kind);
inline const QString loadingText = QStringLiteral("Documentvoorbeeld laden…");
inline const QString failedTitle = QStringLiteral("Voorbeeld niet beschikbaar");

// The correction layers of each rendered page: for a4 one per page along `correctionPages`; for
// a3 one per half with a scan page (none without `overprintScanID`).
// The corrections come from the preview's `pageCorrections`, never from its source.
QMap<qint64, QList<AnalysisCorrectionRegion>> correctionRegions(const AnalysisDocumentPreview& preview,
                                                               const ExportedPDFDocument& document);

} // namespace AnalysisPreview
} // namespace zv
