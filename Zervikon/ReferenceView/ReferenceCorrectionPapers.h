#pragma once
// The editable correction pages of the analysis previews: a paper over each correction region of
// the pages on show (and of the current page, and of any page whose paper is pressed or has an
// open comment), wired to the actions that save their edits, and the move of a score or comment
// dragged from one region's paper onto another's.
#include "Zervikon/Canvas/AnalysisCorrectionActions.h"
#include "Zervikon/Canvas/ScanAnnotationTransfer.h"

#include <QHash>
#include <QMap>

#include <memory>
#include <optional>

class QWidget;

namespace zv {

class ReferencePDFView;
class ScanPaperView;

class ReferenceCorrectionPapers {
public:
    // The papers go onto the view's viewport, below `overlay` (the question guides).
    ReferenceCorrectionPapers(ReferencePDFView& view, QWidget* overlay);

    void update(const QMap<qint64, QList<AnalysisCorrectionRegion>>& regions,
                std::optional<AnalysisCorrectionActions> actions, bool commentBacking);
    // Places the papers after a scroll, zoom or resize; `refreshingInk` hands every paper its
    // region's contents and the appearance anew.
    void layout(bool refreshingInk);
    // Commits an open comment, then retires every paper.
    void remove();
    bool commitComment();
    bool hasPress() const;
    QList<ScanPaperView*> papers() const;
    // A score or comment dragged from the paper of `from`; true when handled (a preview over
    // another region's paper, or the move at the release).
    bool transfer(const ScanAnnotationTransfer& transfer, const PageRef& from);

private:
    ReferencePDFView& view_;
    QWidget* overlay_;
    QMap<qint64, QList<AnalysisCorrectionRegion>> regions_;
    std::optional<AnalysisCorrectionActions> actions_;
    bool commentBacking_ = false;
    QHash<qint64, QHash<PageRef, ScanPaperView*>> pages_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zv
