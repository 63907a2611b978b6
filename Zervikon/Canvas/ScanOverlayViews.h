#pragma once
// Views laid over the page stack that never take the pointer: the dashed connection lines between
// a question's parts and the floating preview of a score or comment dragged to another page.
#include "Zervikon/Canvas/QuestionGuides.h"
#include "Zervikon/PDF/CorrectionText.h"

#include <QWidget>

namespace zv {

class ScanQuestionConnectionsView : public QWidget {
public:
    explicit ScanQuestionConnectionsView(QWidget* parent = nullptr);
    // Each setter redraws only on a real change. Connections are in this view's coordinates
    // divided by `viewScale` (the stack's unscaled points).
    void setConnections(const QList<QuestionConnection>& connections);
    void setGuideScale(qreal scale);
    void setInk(const QColor& ink);
    const QList<QuestionConnection>& connections() const { return connections_; }
    int redraws() const { return redraws_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();
    QList<QuestionConnection> connections_;
    qreal guideScale_ = 1;
    QColor ink_;
    int redraws_ = 0;
};

class AnnotationTransferPreviewView : public QWidget {
public:
    explicit AnnotationTransferPreviewView(QWidget* parent = nullptr);
    CorrectionText text;
    QColor paperColor = Qt::white;
    qreal viewScale = 1; // screen pixels per point
    // The preview's size for a text: its bounds for a width of 145 points, rounded up and 2 larger.
    static QSizeF sizeFor(const CorrectionText& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zv
