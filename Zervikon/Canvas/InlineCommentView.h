#pragma once
// The inline comment box of a scan page: plain text in the comment font on the paper colour, a
// dashed outline in the ink, Return to save, Shift+Return for a new line, Escape to discard and
// focus loss to save. Edits that would pass 200 characters are refused; while an input method is
// composing, every key goes to it.
#include <QPlainTextEdit>

#include <functional>


namespace zv {

class InlineCommentView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit InlineCommentView(QWidget* parent = nullptr);

    std::function<void(bool save)> onFinish;
    std::function<void()> onResize;

    void setInk(const QColor& ink);
    void setPaper(const QColor& paper);
    // The comment font at the page's display scale (screen pixels per view point).
    void setDisplayScale(qreal scale);
    bool isComposing() const { return composing_; }
    // The text's height in view points, padding included.
    qreal contentHeight() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool accepts(const QString& replacement) const;
    void applyStyle();

    QWidget* outline_ = nullptr;
    QColor ink_;
    QColor paper_ = Qt::white;
    qreal scale_ = 1;
    bool composing_ = false;
};

} // namespace zv
