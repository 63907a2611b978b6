#pragma once
// The template canvas: the logical pages of one exam-paper variant in one vertically scrolling
// column, fitted to the width, each drawn from an image that the serial page renderer makes off
// the UI thread, with an overlay of the page's score guide and name, total and grade frames in
// magenta. Editable, a press grabs a frame (moved by its inside, resized by its bottom-right
// corner) or the guide, the drag changes only the overlay, and the release writes the changed
// logical page into the bound variant as one undo step "Examenpapier aanpassen". Read-only, the
// overlay takes no presses. The document is opened again only when the logical PDF's bytes change.
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateEditing.h"
#include "Zervikon/Model/ProjectExamPaper.h"
#include "Zervikon/ReferenceView/ReferenceTileCache.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QUndoStack;

namespace zv {

class ExamPaperTemplateCanvas final : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The variant shown: read on every update; `set` is empty for a constant binding.
    struct Binding {
        std::function<ProjectExamPaper()> get;
        std::function<void(const ProjectExamPaper&)> set;
    };

    static constexpr double margin = 14;   // around the column
    static constexpr double pageGap = 14;  // between pages

    // Without a renderer the canvas makes its own.
    explicit ExamPaperTemplateCanvas(ScanPreviewRenderer* renderer = nullptr, QWidget* parent = nullptr);
    ~ExamPaperTemplateCanvas() override;

    // Takes the binding, the mode and the undo stack; opens the logical PDF anew only when its
    // bytes differ from those shown, and refreshes the overlays.
    void bind(Binding binding, bool editable, QUndoStack* undo);
    // The bound variant changed elsewhere (its name, or an undo step): the same update.
    void refresh();

    bool isEditable() const { return editable_; }
    QUndoStack* undoStack() const { return undo_; }
    // The document once read: its page count (0 while reading and for bytes that are no PDF).
    bool hasDocument() const { return loaded_; }
    qsizetype pageCount() const { return sizes_.size(); }
    // A page's frame in viewport coordinates; empty when out of range.
    QRectF pageFrame(qsizetype index) const;
    bool hasImage(qsizetype index) const;
    // The logical page an overlay draws: the bound variant's, or the one being dragged.
    std::optional<ExamPaperLogicalPage> shownPage(qsizetype index) const;
    bool isDragging() const { return press_.has_value(); }
    // Documents opened so far (a frame edit never opens one).
    int documentLoads() const { return loads_; }

    // Puts `page` in place of the logical page with that index in the bound variant and, when
    // `record` and there is an undo stack, records the step back to `previous`. Nothing without a
    // binding or such a page.
    void replace(const ExamPaperLogicalPage& page, const ExamPaperLogicalPage& previous, qint64 index, bool record);

Q_SIGNALS:
    // After a document was read (tests and screenshots wait for it).
    void documentReady();
    void pageRendered(qsizetype index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Press {
        qint64 index = 0;
        QPointF point; // page coordinates at the press
        ExamPaperTemplateEditing::Target target;
        ExamPaperLogicalPage snapshot;
    };
    void load(const QByteArray& data);
    void relayout();
    void requestImages();
    double pageWidth() const;
    std::optional<qsizetype> pageAt(QPointF viewportPoint) const;
    void paintOverlay(QPainter& painter, const QRectF& frame, const ExamPaperLogicalPage& page) const;

    ScanPreviewRenderer* renderer_;
    std::unique_ptr<ScanPreviewRenderer> ownRenderer_;
    Binding binding_;
    bool editable_ = false;
    QPointer<QUndoStack> undo_;

    QByteArray data_;
    bool loaded_ = false;
    bool hasData_ = false;
    int loads_ = 0;
    quint64 generation_ = 0;
    QList<QSizeF> sizes_;  // points, as displayed
    QList<QRectF> frames_; // content coordinates
    double contentHeight_ = 0;
    ReferenceTileCache tiles_{48LL * 1024 * 1024};
    QHash<qsizetype, ScanPreviewRenderer::Job> jobs_;
    QHash<qsizetype, int> jobWidths_;

    std::optional<Press> press_;
    std::optional<ExamPaperLogicalPage> dragged_;
};

} // namespace zv
