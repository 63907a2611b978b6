#pragma once
// The analysis preview: the document of its source rendered without corrections by the shared
// render cache and shown in the window's PDF viewer (zoom, fits, zoom memory), with the current
// corrections of each scan page laid over it as editable layers whose edits, also a score or
// comment dragged onto another scan page, go out through the preview's correction actions.
// Shows a placeholder for an empty source, "Documentvoorbeeld laden…" until the document of the
// current source has arrived (never an earlier source's), and the render's error.
#include "Zervikon/AnalysisStep/AnalysisCorrectionRegions.h"
#include "Zervikon/Workflow/AnalysisDocumentPreview.h"

#include <QWidget>
#include <memory>
#include <tuple>
#include <optional>

class QStackedLayout;

namespace zv {

class AnalysisPreviewPlaceholder;
class PDFPreviewCoordinator;
class ReferencePDFView;
class ScanPaperView;

class AnalysisDocumentPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisDocumentPreviewView(AnalysisPDFRenderCache& cache = AnalysisPDFRenderCache::shared(),
                                         QWidget* parent = nullptr);
    ~AnalysisDocumentPreviewView() override;

    // A new preview: renders only when its background-only source differs from the current one;
    // a change of corrections alone redraws the layers over the same document.
    void setPreview(AnalysisDocumentPreview preview);
    // Instead of any preview: a symbol, a title and an optional description, reported drawn into
    // `readiness` once shown.
    void showPlaceholder(const QString& symbol, const QString& title, const QString& description = {},
                         const std::optional<WorkspacePDFReadiness>& readiness = std::nullopt);
    const AnalysisDocumentPreview& preview() const { return preview_; }

    AnalysisPreview::Display display() const { return AnalysisPreview::display(preview_.source, rendered_); }
    qint64 targetPageIndex() const { return preview_.targetPageIndex(); }
    // The rendered document, none before it arrives (or when the render failed).
    const ExportedPDFDocument* renderedDocument() const;
    QByteArray renderedData() const;
    // The viewer shows the document and has drawn the pages in view.
    bool pagesReady() const;
    ReferencePDFView* viewer() const { return viewer_; }
    // The editable correction layers over the pages in view.
    QList<ScanPaperView*> correctionLayers() const;
    // The placeholder's title and description as shown.
    QString placeholderText() const;

private:
    void startRender();
    void showState();
    void applyToViewer();

    AnalysisPDFRenderCache& cache_;
    AnalysisDocumentPreview preview_;
    std::optional<AnalysisPreview::Rendered> rendered_;
    std::optional<AnalysisPreviewSource> requested_;
    AnalysisPDFRenderCache::Job job_;
    bool ownPlaceholder_ = false;
    // A placeholder reports itself; the viewer reports once its pages in sight are drawn, and
    // nothing is reported while the document is still being rendered.
    WorkspacePaneReporter placeholderReporter_;
    // The navigation last told to the creator as the page in view: document, token and page.
    std::optional<std::tuple<const char*, std::optional<QUuid>, qint64>> announced_;

    QStackedLayout* stack_ = nullptr;
    AnalysisPreviewPlaceholder* placeholder_ = nullptr;
    AnalysisPreviewPlaceholder* loading_ = nullptr;
    ReferencePDFView* viewer_ = nullptr;
    std::unique_ptr<PDFPreviewCoordinator> coordinator_;
};

} // namespace zv
