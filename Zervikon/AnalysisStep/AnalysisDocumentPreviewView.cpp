/*
 * Drives the preview pane, a stack of placeholder, busy page and PDF viewer from which display()
 * picks one by comparing the current source with the last render. setPreview() starts a render
 * only when needed and otherwise goes straight to showState(), which feeds the viewer through
 * applyToViewer(). A render result comes back through a callback that checks it against requested_
 * before storing it and showing the new state. showPlaceholder() drops the render and the preview
 * and holds the pane until the next setPreview().
 */
#include "Zervikon/AnalysisStep/AnalysisDocumentPreviewView.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/PDF/NativePDFPrinter.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

// What the pane shows instead of a document: a symbol, a title and a description, centred; or,
// while a document is being rendered, a busy bar above the text.
class AnalysisPreviewPlaceholder final : public QWidget {
public:
    explicit AnalysisPreviewPlaceholder(bool busy, QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(40, 40, 40, 40);
        column->setSpacing(8);
        column->addStretch(1);
        symbol_ = new QLabel(this);
        symbol_->setAlignment(Qt::AlignCenter);
        column->addWidget(symbol_);
        if (busy) {
            auto* bar = new QProgressBar(this);
            // An empty range makes QProgressBar show a busy animation instead of a percentage.
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedWidth(160);
            bar->setMaximumHeight(6);
            column->addWidget(bar, 0, Qt::AlignHCenter);
        }
        title_ = new QLabel(this);
        title_->setAlignment(Qt::AlignCenter);
        title_->setWordWrap(true);
        // Keeps markup characters in a title from being read as rich text.
        title_->setTextFormat(Qt::PlainText);
        QFont font = title_->font();
        if (!busy) {
            font.setPointSizeF(font.pointSizeF() * 1.25);
            font.setWeight(QFont::DemiBold);
        }
        title_->setFont(font);
        column->addWidget(title_);
        description_ = new QLabel(this);
        description_->setAlignment(Qt::AlignCenter);
        description_->setWordWrap(true);
        description_->setTextFormat(Qt::PlainText);
        description_->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(description_);
        column->addStretch(1);
    }

    void present(const QString& symbol, const QString& title, const QString& description)
    {
        // Kept because the symbol has to be painted again when the palette changes.
        symbolName_ = symbol;
        title_->setText(title);
        description_->setText(description);
        // A hidden label takes no room in the layout, so the title stays centred without a gap
        // below it.
        description_->setVisible(!description.isEmpty());
        paintSymbol();
    }
    QString text() const
    {
        return description_->text().isEmpty() ? title_->text() : title_->text() + QLatin1Char('\n') + description_->text();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // The pixmap has the palette's colour painted into it and, unlike the labels' text, does
        // not follow a theme change by itself.
        if (event->type() == QEvent::PaletteChange)
            paintSymbol();
    }

private:
    void paintSymbol()
    {
        symbol_->setVisible(!symbolName_.isEmpty());
        if (!symbolName_.isEmpty())
            symbol_->setPixmap(Symbols::pixmap(symbolName_, 44, palette().color(QPalette::PlaceholderText),
                                               devicePixelRatioF()));
    }

    QString symbolName_;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* description_;
};

AnalysisDocumentPreviewView::AnalysisDocumentPreviewView(AnalysisPDFRenderCache& cache, QWidget* parent)
    : QWidget(parent), cache_(cache)
{
    stack_ = new QStackedLayout(this);
    placeholder_ = new AnalysisPreviewPlaceholder(false, this);
    loading_ = new AnalysisPreviewPlaceholder(true, this);
    loading_->present({}, AnalysisPreview::loadingText, {});
    viewer_ = new ReferencePDFView(nullptr, nullptr, this);
    viewer_->setObjectName(QStringLiteral("analysis-preview-viewer"));
    stack_->addWidget(placeholder_);
    stack_->addWidget(loading_);
    stack_->addWidget(viewer_);
    // Nothing has been rendered yet, so this can only pick the empty or the loading page.
    showState();
}

AnalysisDocumentPreviewView::~AnalysisDocumentPreviewView()
{
    // Both steps run while the viewer still exists: as a child widget it is destroyed only later,
    // by the QWidget destructor.
    job_.cancel();
    PDFPreviewCoordinator::dismantle(*viewer_);
}

void AnalysisDocumentPreviewView::setPreview(AnalysisDocumentPreview preview)
{
    // Compared before preview_ is replaced below. Without a finished render this is false, so a
    // render still under way is cancelled and asked for again, even for the same source.
    const bool sameDocument =
        !ownPlaceholder_ && rendered_ && preview.source.backgroundOnly() == preview_.source.backgroundOnly();
    ownPlaceholder_ = false;
    preview_ = std::move(preview);
    if (!sameDocument) {
        startRender();
        return;
    }
    showState();
}

void AnalysisDocumentPreviewView::showPlaceholder(const QString& symbol, const QString& title,
                                                  const QString& description,
                                                  const std::optional<WorkspacePDFReadiness>& readiness)
{
    job_.cancel();
    // With requested_ empty, a result that still arrives matches nothing and cannot push the
    // placeholder aside.
    requested_.reset();
    rendered_.reset();
    preview_ = AnalysisDocumentPreview{};
    ownPlaceholder_ = true;
    placeholder_->present(symbol, title, description);
    viewer_->endPointerWork();
    stack_->setCurrentWidget(placeholder_);
    placeholderReporter_.reportIfNew(readiness);
}

const ExportedPDFDocument* AnalysisDocumentPreviewView::renderedDocument() const
{
    // The pointer leads into rendered_ and holds only until that is reset or replaced.
    return rendered_ && rendered_->result.document ? &*rendered_->result.document : nullptr;
}

QByteArray AnalysisDocumentPreviewView::renderedData() const
{
    const ExportedPDFDocument* document = renderedDocument();
    return document ? document->data : QByteArray();
}

bool AnalysisDocumentPreviewView::pagesReady() const
{
    if (display() != AnalysisPreview::Display::viewer || !viewer_->hasDocument() || !viewer_->isVisible())
        return false;
    // Only pages that meet the viewport count; a page scrolled out of sight may lack its tile.
    for (qint64 i = 0; i < viewer_->pageCount(); ++i)
        if (viewer_->pageFrame(i).intersects(viewer_->viewport()->rect()) && !viewer_->hasTile(i))
            return false;
    return true;
}

QList<ScanPaperView*> AnalysisDocumentPreviewView::correctionLayers() const { return viewer_->correctionPapers(); }

QString AnalysisDocumentPreviewView::placeholderText() const { return placeholder_->text(); }

void AnalysisDocumentPreviewView::startRender()
{
    job_.cancel();
    if (preview_.source.isEmpty()) {
        rendered_.reset();
        requested_.reset();
        showState();
        return;
    }
    AnalysisPreviewSource background = preview_.source.backgroundOnly();
    // Set before the request, so the callback can match its result however soon it comes.
    requested_ = background;
    // rendered_ may still hold the earlier document, but its source no longer matches, so this
    // shows the loading page.
    showState();
    job_ = cache_.request(background, this, [this, background](const AnalysisRenderResult& result) {
        if (!requested_ || !(*requested_ == background))
            return; // a later source was asked for meanwhile
        // The source is stored with its result, which lets display() tell later whether the
        // document still belongs to the preview.
        rendered_ = AnalysisPreview::Rendered{background, result};
        showState();
    });
}

void AnalysisDocumentPreviewView::showState()
{
    using AnalysisPreview::Display;
    switch (display()) {
    case Display::empty:
        placeholder_->present(QStringLiteral("doc.text"), AnalysisPreview::emptyTitle(preview_.source.kind), {});
        stack_->setCurrentWidget(placeholder_);
        placeholderReporter_.reportIfNew(preview_.readiness);
        break;
    case Display::loading: stack_->setCurrentWidget(loading_); break;
    case Display::failed:
        // rendered_ is set here, since display() gives failed only for a render that matches the
        // source.
        placeholder_->present(QStringLiteral("doc.badge.exclamationmark"), AnalysisPreview::failedTitle,
                              rendered_->result.error);
        stack_->setCurrentWidget(placeholder_);
        placeholderReporter_.reportIfNew(preview_.readiness);
        break;
    case Display::viewer:
        stack_->setCurrentWidget(viewer_);
        applyToViewer();
        break;
    }
}

// The viewer's inputs from the preview and its rendered document.
void AnalysisDocumentPreviewView::applyToViewer()
{
    const ExportedPDFDocument& document = *rendered_->result.document;
    const bool a3 = preview_.source.kind == AnalysisPreviewSource::Kind::a3;
    PDFPreviewInputs in;
    in.data = document.data;
    in.index = targetPageIndex();
    in.focusID = preview_.questionNumber;
    in.navigationID = preview_.navigationID;
    in.pageFitRequest = preview_.pageFitRequest;
    if (preview_.focus)
        in.focusLocation = document.exportLocation(*preview_.focus);
    in.guideInk = preview_.correctionInk;
    // Margins are passed on only for a3; for a4 the preview's setting has no effect.
    if (a3 && preview_.showsPrintableMargins)
        in.printableBounds = NativePDFPrinter::a3PrintableBounds();
    in.workspaceZoom = preview_.workspaceZoom;
    in.invertsPDFColors = preview_.invertsPDFColors;
    in.onVisiblePageChanged = preview_.onVisiblePageChanged;
    in.correctionRegions = AnalysisPreview::correctionRegions(preview_, document);
    in.correctionActions = preview_.correctionActions;
    in.correctionCommentBacking = !a3;
    in.restoresPageOnly = preview_.restoresPageOnly();
    in.workspacePane = WorkspacePDFPane::analysis;
    // Captures a copy of the report function, not preview_, which may be replaced before the
    // viewer calls back.
    if (const std::optional<WorkspacePDFReadiness>& ready = preview_.readiness)
        in.fadeReadiness = WorkspaceFadeReadiness{ready->id, [report = ready->report](WorkspacePDFPane) {
                                                      if (report)
                                                          report();
                                                  }};
    // The coordinator is built from the first document's inputs; the same one then takes every
    // later update.
    if (!coordinator_)
        coordinator_ = std::make_unique<PDFPreviewCoordinator>(in);
    coordinator_->update(in, *viewer_);

    // The viewer reports only the pages the teacher scrolls to; the page it was sent to is told
    // once it is there, so the step knows which page is in view from the start.
    const auto navigation = std::make_tuple(document.data.constData(), preview_.navigationID, in.index);
    // The data pointer serves only as identity and is not read through. Changed corrections over
    // the same document leave all three values equal, so the page is not told again. Without a
    // listener announced_ is left alone, so one that comes with a later preview still hears of the
    // page.
    if (announced_ == navigation || !preview_.onVisiblePageChanged)
        return;
    announced_ = navigation;
    // Runs once control is back in the event loop, and not at all if the view is destroyed first.
    // Things may have changed by then, so each condition is checked again: if page 1 and then page
    // 2 are queued, announced_ holds page 2 and the first timer does nothing. An index of 3 in a
    // document of 3 pages is not reported.
    QTimer::singleShot(0, this, [this, navigation] {
        if (announced_ == navigation && display() == AnalysisPreview::Display::viewer &&
            preview_.onVisiblePageChanged && std::get<2>(navigation) < viewer_->pageCount())
            preview_.onVisiblePageChanged(std::get<2>(navigation));
    });
}

} // namespace zv
