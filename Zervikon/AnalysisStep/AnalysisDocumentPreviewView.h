#pragma once
// The analysis preview: the document of its source rendered without corrections by the shared
// render cache, its pages drawn off the UI thread, and the current corrections of each scan page
// drawn over them. Shows a placeholder for an empty source, "Documentvoorbeeld laden…" until the
// document of the current source has arrived (never an earlier source's), and the render's error.
#include "Zervikon/AnalysisStep/AnalysisCorrectionRegions.h"
#include "Zervikon/AnalysisStep/AnalysisPreviewBuilders.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"

#include <QImage>
#include <QMap>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace zv {

class AnalysisPreviewPages;
class ScanPaperView;

class AnalysisDocumentPreviewView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<qint64> resumedPage;
        bool invertsPDFColors = false;
        bool showsPrintableMargins = false;      // a3 only
        QRectF printableBounds{0, 0, 1, 1};      // unit coordinates of a sheet
        std::function<void(qint64)> onVisiblePageChanged;
    };

    explicit AnalysisDocumentPreviewView(AnalysisPDFRenderCache& cache = AnalysisPDFRenderCache::shared(),
                                         QWidget* parent = nullptr);
    ~AnalysisDocumentPreviewView() override;

    // A new input: renders only when its background-only source differs from the current one.
    void setInput(AnalysisPreviewInput input, Options options);
    const AnalysisPreviewInput& input() const { return input_; }

    AnalysisPreview::Display display() const { return AnalysisPreview::display(input_.source, rendered_); }
    // The page the preview opens.
    qint64 targetPageIndex() const;
    // The rendered document's bytes, empty before it arrives (tests).
    QByteArray renderedData() const;
    // All page images of the shown document are drawn (tests).
    bool pagesReady() const;
    // The editable correction layers over the pages (tests).
    QList<ScanPaperView*> correctionLayers() const;
    // The outlined question, in unit coordinates of its rendered page (tests).
    std::optional<ReferenceLocation> focusRegion() const;

    enum class Fit { width, page };
    // Pages as wide as the pane, or each page whole in it; keeps the page in view.
    void fit(Fit mode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startRender();
    void applyRendered();
    // Outlines the selected question and scrolls to it (or to the reopened page).
    void showFocus();
    void showState();
    void reportVisiblePage();
    void layoutPages();

    AnalysisPDFRenderCache& cache_;
    AnalysisPreviewInput input_;
    Options options_;
    std::optional<AnalysisPreview::Rendered> rendered_;
    std::optional<AnalysisPreviewSource> requested_;
    AnalysisPDFRenderCache::Job job_;
    ScanPreviewRenderer renderer_;
    QList<ScanPreviewRenderer::Job> pageJobs_;
    std::optional<qint64> reported_;
    Fit fit_ = Fit::width;

    QStackedLayout* stack_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QLabel* loading_ = nullptr;
    QLabel* failure_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    AnalysisPreviewPages* pages_ = nullptr;
};

} // namespace zv
