#include "Zervikon/Canvas/InlineCommentView.h"

#include "Zervikon/Canvas/CommentEditRules.h"
#include "Zervikon/Chrome/FocusKeeper.h"
#include "Zervikon/PDF/CorrectionLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace zv {

namespace {

// Container insets in view points: 3 left and right, 5 top and bottom, plus 2 of line padding.
constexpr qreal insetX = 3 + 2;
constexpr qreal insetY = 5;

// The dashed outline over the box, which never takes the pointer.
class Outline : public QWidget {
public:
    explicit Outline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QColor ink;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPen pen(ink, 1);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

InlineCommentView::InlineCommentView(QWidget* parent) : QPlainTextEdit(parent), ink_(PDFSupport::correctionInk())
{
    outline_ = new Outline(this);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setAccessibleName(QStringLiteral("Opmerking"));
    const QString hint = QStringLiteral("Schrijf een formule als \\(x^2\\).");
    setToolTip(hint);
    setAccessibleDescription(hint);
    setAttribute(Qt::WA_InputMethodEnabled);
    applyStyle();
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (onResize)
            onResize();
    });
}

void InlineCommentView::setInk(const QColor& ink)
{
    ink_ = ink;
    applyStyle();
}

void InlineCommentView::setPaper(const QColor& paper)
{
    paper_ = paper;
    applyStyle();
}

void InlineCommentView::setDisplayScale(qreal scale)
{
    scale_ = scale > 0 ? scale : 1;
    applyStyle();
}

void InlineCommentView::applyStyle()
{
    QFont font = PDFSupport::commentFont();
    // One view point is `scale_` pixels; the comment font is measured in points at 72 dpi.
    font.setPixelSize(std::max(1, qRound(font.pointSizeF() * scale_)));
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Base, paper_);
    p.setColor(QPalette::Window, paper_);
    p.setColor(QPalette::Text, ink_);
    QColor selection = ink_;
    selection.setAlphaF(0.35);
    p.setColor(QPalette::Highlight, selection);
    p.setColor(QPalette::HighlightedText, ink_);
    setPalette(p);
    setCursorWidth(std::max(1, qRound(scale_)));
    static_cast<Outline*>(outline_)->ink = ink_;
    outline_->update();
    document()->setDocumentMargin(0);
    setViewportMargins(qRound(insetX * scale_), qRound(insetY * scale_), qRound(insetX * scale_), qRound(insetY * scale_));
    viewport()->update();
    update();
}

qreal InlineCommentView::contentHeight() const
{
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        height += blockBoundingRect(block).height();
    const qreal lineHeight = QFontMetricsF(font()).lineSpacing();
    return std::ceil(std::max(height, lineHeight) / scale_) + 2 * insetY;
}

bool InlineCommentView::accepts(const QString& replacement) const
{
    const QTextCursor cursor = textCursor();
    return CommentEditRules::acceptsReplacement(toPlainText(), cursor.selectionStart(),
                                                cursor.selectionEnd() - cursor.selectionStart(), replacement);
}

void InlineCommentView::keyPressEvent(QKeyEvent* event)
{
    if (composing_) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier) {
            if (accepts(QStringLiteral("\n")))
                textCursor().insertText(QStringLiteral("\n"));
        } else if (onFinish) {
            onFinish(true);
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        if (onFinish)
            onFinish(false);
        event->accept();
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !accepts(text)) {
        event->accept(); // refused: the comment would pass 200 characters
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void InlineCommentView::inputMethodEvent(QInputMethodEvent* event)
{
    // A composed text is committed as the input method decides; a comment that ends up too long
    // is caught when the editor closes.
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

bool InlineCommentView::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void InlineCommentView::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    const QString text = source->text();
    if (!accepts(text))
        return;
    textCursor().insertText(text);
}

void InlineCommentView::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A menu, the menu bar, an alert or a popover holds the focus for a while and gives it back:
    // the editing goes on, and ends (saving) once the teacher has moved on.
    FocusKeeper::shared().whenLeft(this, event->reason(), [this] {
        if (!hasFocus() && onFinish)
            onFinish(true);
    });
}

void InlineCommentView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    outline_->setGeometry(rect());
    outline_->raise();
}

} // namespace zv
