/*
 * Compares new pane inputs with those applied last and turns the difference into calls on the
 * view. Callbacks, zoom and styling go first, then the document, and only with a valid page the
 * guide, corrections and focus. The remembered navigation values are written after the decisions
 * that compare against them.
 */
#include "Zervikon/ReferenceView/ReferenceViewInputs.h"

#include "Zervikon/Canvas/WorkspacePDFZoom.h"

namespace zv {

PDFPreviewCoordinator::PDFPreviewCoordinator(const PDFPreviewInputs& initial)
    : lastFitRequest_(initial.fitRequest), lastPageFitRequest_(initial.pageFitRequest)
{
}

void PDFPreviewCoordinator::update(const PDFPreviewInputs& in, PDFPreviewTarget& view)
{
    std::optional<WorkspacePDFReadiness> readiness;
    if (in.workspacePane && in.fadeReadiness)
        readiness = in.fadeReadiness->forPane(*in.workspacePane);

    view.setCallbacks(in.onVisiblePageChanged, in.onPlaceQuestion);

    // Must be read before zoom_ is overwritten below; the weak pointer does not keep the zoom
    // alive.
    const std::shared_ptr<WorkspacePDFZoom> previousZoom = zoom_.lock();
    const bool sameZoom = (!hadZoom_ && !in.workspaceZoom) || (hadZoom_ && previousZoom == in.workspaceZoom);
    // Saved before a new document resets index_, so the navigate() test below still knows the
    // previous page.
    const std::optional<qint64> rememberedIndex = index_;
    zoom_ = in.workspaceZoom;
    hadZoom_ = bool(in.workspaceZoom);
    view.setWorkspaceZoom(in.workspaceZoom);

    view.configureAssignmentDrop(in.assignmentDrop, in.data);
    view.setGuideInk(in.guideInk);
    view.setPrintableBounds(in.printableBounds);
    view.setInvertsPDFColors(in.invertsPDFColors);

    // The sharing test avoids comparing all bytes when both arrays use the same buffer.
    if (!data_ || !(data_->isSharedWith(in.data) || *data_ == in.data)) {
        view.setDocument(in.data);
        data_ = in.data;
        // An empty index makes the rest of the update count as navigation, so the page is opened
        // and focused afresh.
        index_.reset();
    }

    // Returns before the navigation values are stored, so a later update with a valid index still
    // sees the change.
    if (view.pageCount() <= 0 || in.index < 0 || in.index >= view.pageCount()) {
        view.awaitWorkspaceDisplay(readiness, false);
        return;
    }

    view.updateGuide(in.guide);
    view.updateCorrections(in.correctionRegions, in.correctionActions, in.correctionCommentBacking);
    if (!index_)
        view.goToPage(in.index);

    const bool fitRequested = in.fitRequest && in.fitRequest != lastFitRequest_;
    const bool navigationChanged = !index_ || navigationID_ != in.navigationID || !sameZoom;
    const bool locationChanged = navigationChanged || index_ != in.index || focusID_ != in.focusID;

    if (rememberedIndex && sameZoom && in.guide && !in.guide->parts.isEmpty() && in.workspaceZoom &&
        (*rememberedIndex != in.index || navigationID_ != in.navigationID || focusID_ != in.focusID))
        in.workspaceZoom->navigate();

    bool refocus = false;
    if (locationChanged) {
        view.endPointerWork();
        // With explicit navigation, going from page 2 to 3 under the same navigation ID and zoom
        // requests no focus, unless a fit is requested.
        if (in.usesExplicitQuestionNavigation && !fitRequested && !navigationChanged)
            view.userDidNavigate();
        else
            refocus = true;
    } else {
        if (!in.usesExplicitQuestionNavigation && in.refocusWhenLocationChanges && in.focusLocation != focusLocation_)
            refocus = true;
        // An empty parts_ means the last update had no guide. A guide that appears is focused, but
        // not during a press on it unless a fit is requested.
        if (!parts_ && in.guide && !(view.hasGuidePress() && !fitRequested))
            refocus = true;
        if (fitRequested)
            refocus = true;
    }

    if (refocus) {
        // Left empty, the focus names the page alone. A guide takes precedence over focusLocation,
        // even when it has no parts.
        QList<ReferenceLocation> sections;
        if (!in.restoresPageOnly) {
            if (in.guide)
                for (const auto& part : in.guide->parts)
                    sections.append(ReferenceLocation{part.page, part.bounds});
            else if (in.focusLocation)
                sections.append(*in.focusLocation);
        }
        view.requestFocus(in.index, sections);
    }

    index_ = in.index;
    focusID_ = in.focusID;
    navigationID_ = in.navigationID;
    parts_ = in.guide ? std::optional(in.guide->parts) : std::nullopt;
    focusLocation_ = in.focusLocation;
    lastFitRequest_ = in.fitRequest;
    // An absent page fit leaves the last one remembered, unlike fitRequest, where an absent value
    // is stored and the same ID would later count as new.
    if (in.pageFitRequest && in.pageFitRequest != lastPageFitRequest_) {
        lastPageFitRequest_ = in.pageFitRequest;
        view.requestPageFit(in.pageFitRequest->mode);
    }
    view.awaitWorkspaceDisplay(readiness, true);
}

} // namespace zv
