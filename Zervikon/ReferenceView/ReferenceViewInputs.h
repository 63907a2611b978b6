#pragma once
// The inputs of a reference PDF pane (exercise, solution, analysis) and the host that hands them
// to its view on every update: it remembers what it applied last and decides from the difference
// whether the view reloads, goes to a page, refocuses, refits or only restyles.
#include "Zervikon/Canvas/PDFPageFitRequest.h"
#include "Zervikon/Canvas/AnalysisCorrectionActions.h"
#include "Zervikon/Canvas/AssignmentDropRules.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/ReferenceLocation.h"
#include "Zervikon/PDF/ScanScoreLabel.h"

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QUuid>

#include <functional>
#include <optional>

namespace zv {

class WorkspacePDFZoom;

// The frame of one question on a reference document.
struct ReferenceQuestionGuide {
    QString number;
    QList<QuestionFragment<qint64>> parts; // page index of the document, unit bounds
    bool proposed = false;
    bool isEditable = false;
    std::function<bool(qint64)> onRemove;  // part index → removed
    std::function<void(const QList<QuestionFragment<qint64>>&)> onEdit;
    // The same frame: label and parts (flags and callbacks are not compared).
    bool sameFrame(const ReferenceQuestionGuide& other) const { return number == other.number && parts == other.parts; }
};

struct PDFPreviewInputs {
    QByteArray data;
    qint64 index = 0;
    std::optional<QString> focusID;
    std::optional<QUuid> navigationID;
    std::optional<QUuid> fitRequest;
    std::optional<PDFPageFitRequest> pageFitRequest;
    std::optional<ReferenceQuestionGuide> guide;
    std::optional<ReferenceLocation> focusLocation;
    QColor guideInk;
    std::optional<QRectF> printableBounds;
    std::shared_ptr<WorkspacePDFZoom> workspaceZoom;
    bool invertsPDFColors = false;
    std::function<void(qint64)> onVisiblePageChanged;
    std::function<void(const AssignmentDropPlacement<int>&)> onPlaceQuestion;
    std::optional<AssignmentDropConfiguration<int>> assignmentDrop;
    QMap<qint64, QList<AnalysisCorrectionRegion>> correctionRegions;
    std::optional<AnalysisCorrectionActions> correctionActions;
    bool correctionCommentBacking = false;
    bool refocusWhenLocationChanges = false;
    bool usesExplicitQuestionNavigation = false;
    bool restoresPageOnly = false;
    std::optional<WorkspacePDFPane> workspacePane;
    std::optional<WorkspaceFadeReadiness> fadeReadiness; // from the workspace
};

// What the host asks of its view (the reference PDF view implements it).
class PDFPreviewTarget {
public:
    virtual ~PDFPreviewTarget() = default;
    virtual void setCallbacks(std::function<void(qint64)> onVisiblePageChanged,
                              std::function<void(const AssignmentDropPlacement<int>&)> onPlaceQuestion) = 0;
    virtual void setWorkspaceZoom(std::shared_ptr<WorkspacePDFZoom> zoom) = 0;
    virtual void configureAssignmentDrop(std::optional<AssignmentDropConfiguration<int>> configuration,
                                         const QByteArray& data) = 0;
    virtual void setGuideInk(const QColor& ink) = 0;
    virtual void setPrintableBounds(std::optional<QRectF> bounds) = 0;
    virtual void setInvertsPDFColors(bool inverts) = 0;
    // Loads the document (none when the bytes are no PDF).
    virtual void setDocument(const QByteArray& data) = 0;
    virtual qint64 pageCount() const = 0;
    virtual void updateGuide(std::optional<ReferenceQuestionGuide> guide) = 0;
    virtual void updateCorrections(const QMap<qint64, QList<AnalysisCorrectionRegion>>& regions,
                                   std::optional<AnalysisCorrectionActions> actions, bool commentBacking) = 0;
    virtual void goToPage(qint64 index) = 0;
    // Commits an edited comment, drops a placement press and hides the placement preview.
    virtual void endPointerWork() = 0;
    virtual void userDidNavigate() = 0;
    virtual bool hasGuidePress() const = 0;
    virtual void requestFocus(qint64 page, const QList<ReferenceLocation>& sections) = 0;
    virtual void requestPageFit(PDFPageFitRequest::Mode mode) = 0;
    virtual void awaitWorkspaceDisplay(std::optional<WorkspacePDFReadiness> readiness, bool hasPage) = 0;
};

// Remembers the inputs last applied to one view.
class PDFPreviewCoordinator {
public:
    // Requests present when the pane is made count as served.
    explicit PDFPreviewCoordinator(const PDFPreviewInputs& initial);
    void update(const PDFPreviewInputs& inputs, PDFPreviewTarget& view);
    // The pane goes away.
    static void dismantle(PDFPreviewTarget& view) { view.endPointerWork(); }

    std::optional<qint64> index() const { return index_; }

private:
    std::optional<QByteArray> data_;
    std::weak_ptr<WorkspacePDFZoom> zoom_;
    bool hadZoom_ = false;
    std::optional<qint64> index_;
    std::optional<QString> focusID_;
    std::optional<QUuid> navigationID_;
    std::optional<QList<QuestionFragment<qint64>>> parts_;
    std::optional<ReferenceLocation> focusLocation_;
    std::optional<QUuid> lastFitRequest_;
    std::optional<PDFPageFitRequest> lastPageFitRequest_;
};

} // namespace zv
