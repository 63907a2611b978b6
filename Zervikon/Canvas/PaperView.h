#pragma once
// The state of one page view of the scan canvas (its inputs, the running press, the open comment),
// its callbacks, and the geometry and hit testing over them. The widget `ScanPaperView` holds one
// of each and renders them; everything here runs without a display.
//
// View coordinates: y down, the page filling `bounds()` (in view points, e.g. 600 wide); stored
// positions are unit page coordinates.
#include "Zervikon/Canvas/QuestionGuides.h"
#include "Zervikon/Canvas/ScanAnnotationTransfer.h"
#include "Zervikon/Model/ExamPaperField.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/ScanScoreLabel.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace zv {

// What a comment belongs to.
struct CommentTarget {
    enum class Kind { mark, score, newQuestion };
    Kind kind = Kind::mark;
    QUuid mark;
    QString question;

    static CommentTarget forMark(QUuid id) { return {Kind::mark, id, {}}; }
    static CommentTarget forScore(QString q) { return {Kind::score, {}, std::move(q)}; }
    static CommentTarget forNewQuestion(QString q) { return {Kind::newQuestion, {}, std::move(q)}; }
    friend bool operator==(const CommentTarget& a, const CommentTarget& b)
    {
        return a.kind == b.kind && (a.kind == Kind::mark ? a.mark == b.mark : a.question == b.question);
    }
};

// The element under the pointer.
struct PaperAnnotation {
    enum class Kind { score, paper, comment, stroke };
    Kind kind = Kind::score;
    QString question;                  // score
    ExamPaperAnnotationKind paperKind = ExamPaperAnnotationKind::total; // paper
    CommentTarget comment;             // comment
    QUuid mark;                        // stroke

    static PaperAnnotation score(QString q) { return {Kind::score, std::move(q), {}, {}, {}}; }
    static PaperAnnotation paper(ExamPaperAnnotationKind k) { return {Kind::paper, {}, k, {}, {}}; }
    static PaperAnnotation forComment(CommentTarget t) { return {Kind::comment, {}, {}, std::move(t), {}}; }
    static PaperAnnotation stroke(QUuid id) { return {Kind::stroke, {}, {}, {}, id}; }
    friend bool operator==(const PaperAnnotation& a, const PaperAnnotation& b)
    {
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Kind::score: return a.question == b.question;
        case Kind::paper: return a.paperKind == b.paperKind;
        case Kind::comment: return a.comment == b.comment;
        case Kind::stroke: return a.mark == b.mark;
        }
        return false;
    }
};

// One mouse press, from mouse-down to mouse-up.
struct PaperPress {
    QPointF windowPoint;
    QPointF pagePoint;                     // view coordinates
    std::optional<PaperAnnotation> annotation;
    std::optional<QRectF> frame;           // draggable frame at mouse-down
    int clickCount = 1;
    bool dragged = false;
    std::optional<QPointF> origin;         // the element's live position, unit
    std::optional<double> snappedCenterX;  // unit
    std::optional<QString> snapTargetID;
    std::optional<QList<QPointF>> snapGuide; // view coordinates
    bool placesQuestion = false;
    bool holdsQuestionGuide = false;
};

// A press on a handle of a question guide or an exam-header box.
struct PaperBoundaryPress {
    QuestionGuideHandle handle;
    std::optional<qint64> partIndex;
    std::optional<ExamPaperField> headerField;
    std::optional<QRectF> previewRegion; // unit; a header box follows it while dragged
    std::optional<QRectF> headerBox;     // unit, the header box at press time
    QPointF offset;                      // press point minus the anchor, window coordinates
    QPointF start;                       // press point, window coordinates
    QPointF pointer;                     // latest pointer, window coordinates
    bool dragged = false;
};

// Calls a callback through a copy of it, so that a host that replaces the callbacks from inside
// the call (rendering anew when the callback has changed the project) cannot destroy the running
// function.
template <class F, class... Args> decltype(auto) invokeCallback(const F& callback, Args&&... args)
{
    const F running = callback;
    return running(std::forward<Args>(args)...);
}

struct PaperViewCallbacks {
    std::function<void(QPointF)> onMark;
    std::function<void(QPointF, std::optional<QPointF>, bool)> onPlaceQuestion;
    std::function<void(QUuid, QString)> onSaveComment;
    std::function<void(QUuid)> onRemoveMark;
    std::function<void(QUuid)> onRemoveComment;
    std::function<void(QString, QPointF, std::optional<double>)> onMoveScore;
    std::function<void(QString)> onAlignScores;
    std::function<bool(const ScanAnnotationTransfer&)> onTransferAnnotation;
    std::function<void(ExamPaperAnnotationKind, std::optional<QPointF>)> onMovePaperAnnotation;
    std::function<void(QUuid, QPointF)> onMoveComment;
    std::function<void(QUuid, QPointF)> onMoveStroke;
    std::function<void(QString, QString)> onSaveScoreComment;
    std::function<void(QString, QPointF, QPointF, QString)> onAddQuestionComment;
    std::function<void(QString, QPointF)> onMoveScoreComment;
    std::function<void()> onQuestionGuidePress;
    std::function<void()> onQuestionGuideRelease;
    std::function<void(QuestionGuideHandle, qint64, QPointF, QPointF, bool)> onQuestionGuideDrag;
    std::function<void(QuestionBoundaryEdge, QPointF)> onQuestionGuideAutoscroll;
    std::function<std::optional<QRectF>(ExamPaperField, QuestionGuideHandle, QRectF, QPointF, bool)> onExamHeaderDrag;
    std::function<void(qint64)> onResetQuestionWidth;
    std::function<bool(std::optional<qint64>, std::optional<ExamPaperField>)> onRemoveGuide;
    std::function<bool()> commitOpenComment;
    // A mark's glyph was drawn; the host plays the placement sound of a mark just placed.
    std::function<void(QUuid)> onMarkDisplayed;
};

struct PaperViewState {
    enum class Mode { canvas, correctionOverlay, guideOnly };

    QSizeF pageSize{600, 849}; // view points
    bool hasImage = false;
    QList<ErrorMark> marks;
    QList<ErrorMark> reviewMarks;
    QList<ScanScoreLabel> scores;
    QList<ExamPaperAnnotation> paperAnnotations;
    std::optional<ExamPaperHeader> examHeader;
    std::optional<QString> activeQuestion;
    std::optional<QString> guideTitle;
    QColor guideInk = PDFSupport::correctionInk();
    QList<QuestionPageGuide> questionGuides;
    bool allowsQuestionGuideEditing = true;
    QHash<QUuid, qint64> curlNumbers;
    bool isQuestionProposal = false;
    bool showsOnlyQuestionGuide = false;
    qreal guideScale = 1;
    bool usesDarkPaper = false;
    std::optional<QRectF> placementGuideRegion;
    std::optional<bool> previewCommentBacking;

    std::optional<PaperPress> press;
    std::optional<PaperBoundaryPress> boundaryPress;
    std::optional<CommentTarget> editedComment; // the open comment editor's target

    Mode mode() const;
    QRectF bounds() const { return QRectF(QPointF(0, 0), pageSize); }
    // White, or the grey of the inverted pages on dark paper.
    QColor paperColor() const;
    QPointF viewPoint(QPointF unit) const;
    QPointF unitPoint(QPointF view) const;
};

// Pointer events, as far as the overlay and guide-only modes look at them.
enum class PaperPointerEvent { none, leftDown, leftDrag, leftUp, mouseMove, otherButton, scroll, gesture };

namespace PaperView {

// A mark's tick position in view points, following a running drag of that tick.
QPointF location(const PaperViewState& state, const ErrorMark& mark);
// The label's score with the live position of a drag of it or of its comment.
PDFExportScore positionedScore(const PaperViewState& state, const ScanScoreLabel& label);
// The annotation where it is drawn now (its centre follows a drag).
ExamPaperAnnotation positionedPaperAnnotation(const PaperViewState& state, const ExamPaperAnnotation& annotation);

// A mark's comment (trimmed) laid out beside its tick or at its place; none without visible text.
std::optional<PDFSupport::TextLayout> note(const PaperViewState& state, const ErrorMark& mark);
// A score label's comment; none without one or with an empty text.
std::optional<PDFSupport::TextLayout> note(const PaperViewState& state, const ScanScoreLabel& label);

// The comment box under a point: score comments first, then mark comments, each from the last.
std::optional<CommentTarget> commentAt(const PaperViewState& state, QPointF point);
// The tick whose glyph lies under a point (20 screen points of tolerance); the nearest centre wins.
std::optional<QUuid> existingStroke(const PaperViewState& state, QPointF point);
// The element under a point: comment, paper annotation, score label, tick.
std::optional<PaperAnnotation> annotationAt(const PaperViewState& state, QPointF point);
// The frame of an element that its host lets move; none otherwise.
std::optional<QRectF> draggableFrame(const PaperViewState& state, const PaperViewCallbacks& callbacks,
                                     const PaperAnnotation& annotation);

// The label of a question guide: the guide title or the active question's display label, with the
// part label when the region has several parts and no guide title is set.
std::optional<QuestionGuideTitle> questionGuideTitle(const PaperViewState& state, const QRectF& frame,
                                                     const QuestionGuidePart& part);
// Whether grips of question guides take the pointer (and are drawn).
bool hasGuideHandles(const PaperViewState& state, const PaperViewCallbacks& callbacks);
// The part index of the guide under a point: handles first, then the outline band (or the inside).
std::optional<qint64> questionGuideIndex(const PaperViewState& state, const PaperViewCallbacks& callbacks,
                                         QPointF point, bool includesInterior);
// Whether a handle of some question guide lies under the point.
bool hasGuideHandleAt(const PaperViewState& state, const PaperViewCallbacks& callbacks, QPointF point);
// Whether the view takes this pointer event at a point (overlay and guide-only modes pass
// everything else to the view below; canvas mode takes all).
bool takesPointer(const PaperViewState& state, const PaperViewCallbacks& callbacks, PaperPointerEvent event,
                  bool controlHeld, QPointF point);

// Where a new question comment goes: the first spot below or above `frame` that overlaps no
// other comment; the frame's own origin when all are taken.
QPointF nextQuestionCommentFrame(const PaperViewState& state, const QRectF& frame);

// Where the editor of a comment opens and what it saves.
struct CommentEditPlace {
    QString startingText;
    QPointF origin;                // unit, the editor's top-left corner
    std::optional<QPointF> anchor; // unit, new question comments only
};
// None when the target cannot be edited (no callback, or its mark or label is gone).
std::optional<CommentEditPlace> commentEditPlace(const PaperViewState& state, const PaperViewCallbacks& callbacks,
                                                 const CommentTarget& target, std::optional<QPointF> guidePoint);
// Whether an editor of this target should be closed unsaved because its element is gone.
bool commentTargetVanished(const PaperViewState& state, const PaperViewCallbacks& callbacks,
                           const CommentTarget& target);

} // namespace PaperView
} // namespace zv
