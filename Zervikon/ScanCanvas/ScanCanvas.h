#pragma once
// What the project window hands the scan canvas on every render: one student's pages, their PDF
// bytes, what is drawn on them, the one-shot requests, and the callbacks through which the canvas
// reports what the teacher did (positions in unit page coordinates with the page). The canvas
// never changes the project.
#include "Zervikon/Canvas/PDFPageFitRequest.h"
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/Linking/AssignmentDropGeometry.h"
#include "Zervikon/Model/ExamPaperField.h"
#include "Zervikon/Model/QuestionRegions.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/ScanQuestionRange.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/ScanScoreLabel.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

namespace zv {

class ScanPageSizeCache;
class WorkspacePDFZoom;

struct ScanCanvasCallbacks {
    std::function<void(PageRef, QPointF)> onMark;
    std::function<void(QUuid, QString)> onSaveComment;
    std::function<void(QUuid)> onRemoveMark;
    std::function<void(QUuid)> onRemoveComment;
    std::function<void(QString, PageRef, QPointF, std::optional<double>)> onMoveScore;
    std::function<void(QString, PageRef)> onAlignScores;
    std::function<void(ExamPaperAnnotationKind, PageRef, std::optional<QPointF>)> onMovePaperAnnotation;
    std::function<void(QUuid, QPointF)> onMoveComment;
    std::function<void(QUuid, PageRef, QPointF)> onMoveCommentToPage;
    std::function<void(QUuid, QPointF)> onMoveStroke;
    std::function<void(QString, QString)> onSaveScoreComment;
    std::function<void(QString, PageRef, QPointF, QPointF, QString)> onAddQuestionComment;
    std::function<void(QString, PageRef, QPointF)> onMoveScoreComment;
    std::function<void(const QuestionFragmentEdit&)> onEditQuestionFragment;
    std::function<void(PageRef, ExamPaperField, QRectF)> onEditExamHeader;
    std::function<bool(PageRef, std::optional<qint64>, std::optional<ExamPaperField>)> onRemoveGuide;
    std::function<void(PageRef)> onVisiblePageChanged;
    std::function<void(const AssignmentDropPlacement<int>&)> onPlaceQuestion;
    // A page drew a mark's glyph (every paint, for every mark it draws).
    std::function<void(QUuid)> onMarkDisplayed;
};

// What a drag from the sidebars may drop on the pages: whether an item names something of the
// current project, and the drop itself (page and unit point); true when it was taken.
struct ScanCanvasDrop {
    std::function<bool(const AssignmentDragItem&)> names;
    std::function<bool(const AssignmentDragItem&, PageRef, QPointF)> drop;
};

struct ScanCanvas {
    QList<PageRef> pages;
    QHash<QUuid, QByteArray> sources;
    ScanPageSizeCache* pageSizeCache = nullptr; // the window's, one per window
    // Pages the teacher is likely to go to next (the answers before and after in the window's
    // order), with their scans: once the pages in sight are drawn, their images are rendered into
    // the page cache, so that going there finds them drawn. Only with a page cache.
    QList<PageRef> drawAhead;
    QHash<QUuid, QByteArray> drawAheadSources;
    PageRef index;
    QUuid navigationID;
    QList<ErrorMark> marks;
    std::optional<QString> activeQuestion;
    QList<ErrorMark> reviewMarks;
    QList<ScanScoreLabel> scores;
    QHash<QUuid, qint64> curlNumbers;
    QList<ExamPaperAnnotation> paperAnnotations;
    QHash<PageRef, ExamPaperHeader> examHeaders;
    QHash<PageRef, QList<QRectF>> knownOCR;
    QHash<PageRef, QList<QRectF>> focusRegions;
    std::optional<ScanQuestionRange> questionRange;
    QColor guideInk = PDFSupport::correctionInk();
    std::optional<QUuid> guidePulse;
    bool invertsPDFColors = false;
    std::optional<PDFPageFitRequest> pageFitRequest;
    WorkspacePDFZoom* workspaceZoom = nullptr; // compared by identity
    bool usesExplicitQuestionNavigation = false;
    std::optional<WorkspacePDFReadiness> workspaceReady;
    std::optional<ScanCanvasDrop> assignmentDrop;
    ScanCanvasCallbacks callbacks;
};

} // namespace zv
