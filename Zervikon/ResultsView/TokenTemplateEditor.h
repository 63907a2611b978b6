#pragma once
// The editor of a token template: a palette of tokens (title and a pill with the current value)
// above a text field in which every marker shows as a pill. A pill goes into the text by a click
// (at the caret) or by dragging it; every change of the text is handed on at once as the plain
// template string.
#include "Zervikon/Results/TokenTemplates.h"

#include <QImage>
#include <QSize>
#include <QTextEdit>
#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;

namespace zv {

namespace TokenPillArtwork {
// Width: the label's width plus 18, from 26 to 230; height 23.
QSize size(const QString& label, const QFont& base);
QImage image(const QString& label, const QFont& base, const QColor& ink, qreal devicePixelRatio);
} // namespace TokenPillArtwork

// The text field: markers as single pill characters; the plain template out.
class TokenTemplateTextEdit : public QTextEdit {
public:
    static inline const QString pasteboardType = QStringLiteral("application/x-nl.velmora.zervikon.template-token");

    explicit TokenTemplateTextEdit(QWidget* parent = nullptr);
    // Rebuilds the content only when the template or the tokens differ from what it shows.
    void setTemplate(const QString& text, const QList<TemplateToken>& tokens);
    // The template the content stands for.
    QString serialized() const;
    // Puts a pill of `id` at `position` (the selection when negative); unknown ids insert nothing.
    void placeToken(const QString& id, int position = -1);
    std::function<void(const QString&)> onChange;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void insertPill(QTextCursor& cursor, const QString& id);
    void changed();
    QList<TemplateToken> tokens_;
    std::optional<QString> rendered_;
    QList<TemplateToken> renderedTokens_;
    bool updating_ = false;
};

class TokenTemplateEditor : public QWidget {
public:
    TokenTemplateEditor(const QString& resetTitle, QWidget* parent = nullptr);
    void setTemplate(const QString& text);
    void setTokens(const QList<TemplateToken>& tokens);
    void setPaletteColumns(int columns);
    const QList<TemplateToken>& tokens() const { return tokens_; }
    TokenTemplateTextEdit* textEdit() const { return text_; }
    std::function<void(const QString&)> onChange;
    std::function<void()> onReset;

private:
    void rebuildPalette();
    QGridLayout* palette_ = nullptr;
    TokenTemplateTextEdit* text_ = nullptr;
    QList<TemplateToken> tokens_;
    QString template_;
    int columns_ = 1;
};

} // namespace zv
