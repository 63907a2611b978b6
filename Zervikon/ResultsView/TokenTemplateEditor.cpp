/*
 * Lets a user edit a template string whose {{id}} markers appear as small images of the token's
 * current value. The text field turns the string into text plus one image character per marker,
 * with the id kept on that character's format, and serialized() walks the document to get the
 * string back. The palette above it offers the tokens, and a click, a key press or a drag on a
 * pill ends in placeToken(). Edits flow out through onChange, while setTemplate() and setTokens()
 * rebuild the content silently, so a caller can feed a text back without starting a loop.
 */
#include "Zervikon/ResultsView/TokenTemplateEditor.h"

#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/ResultsView/ResultsWidgets.h"

#include <QApplication>
#include <QDrag>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <cmath>

namespace zv {

namespace {

// Holds the token id on the image character's format. The document text has just U+FFFC at that
// place, so this property is what ties a pill to its marker.
constexpr int tokenProperty = QTextFormat::UserProperty + 1;
constexpr QChar objectCharacter(QChar::ObjectReplacementCharacter);

QFont pillFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    return f;
}

// The first token with the id wins. An id that is not in the list still yields a label, so its
// marker stays visible as a pill and is written back unchanged.
QString valueOf(const QList<TemplateToken>& tokens, const QString& id)
{
    for (const TemplateToken& t : tokens)
        if (t.id == id)
            return t.value;
    return TokenTemplates::missingValue;
}

} // namespace

namespace TokenPillArtwork {

QSize size(const QString& label, const QFont& base)
{
    // Measured in the pill font and rounded up, so a fraction is not lost. A label 40.2 wide gives
    // 41 + 18 = 59; one 5 wide gives 23, raised to 26; one 300 wide gives 318, cut to 230.
    const int text = int(std::ceil(QFontMetricsF(pillFont(base)).horizontalAdvance(label)));
    return {std::clamp(text + 18, 26, 230), 23};
}

QImage image(const QString& label, const QFont& base, const QColor& ink, qreal dpr)
{
    const QSize s = size(label, base);
    // The buffer is scaled and tagged with the ratio, so the painting below stays in logical
    // units: a 59 by 23 pill at ratio 2 has 118 by 46 pixels.
    QImage out(s * dpr, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a unit inwards, the outline of width 1 lies wholly inside the image instead of being
    // cut at its edges.
    const QRectF r = QRectF(0, 0, s.width(), s.height()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = CollegeColors::magentaInk(), stroke = CollegeColors::magentaInk();
    fill.setAlphaF(0.15);
    stroke.setAlphaF(0.45);
    p.setPen(QPen(stroke, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QFont f = pillFont(base);
    p.setFont(f);
    p.setPen(ink);
    // Takes 16 off the width where size() added 18, so a label that was not clamped fits. At the
    // maximum of 230 the text gets 214 and is elided.
    const QRectF textRect = QRectF(0, 0, s.width(), s.height()).adjusted(8, 4, -8, -4);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetrics(f).elidedText(label, Qt::ElideRight, int(textRect.width())));
    return out;
}

} // namespace TokenPillArtwork

// ---- Text field

TokenTemplateTextEdit::TokenTemplateTextEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Tekstsjabloon"));
    document()->setDocumentMargin(8);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    connect(this, &QTextEdit::textChanged, this, [this] { changed(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (updating_)
            return;
        // Text typed next to a pill is plain text.
        QTextCharFormat plain;
        plain.setFont(font());
        setCurrentCharFormat(plain);
    });
}

void TokenTemplateTextEdit::setTemplate(const QString& text, const QList<TemplateToken>& tokens)
{
    // insertPill() looks up its labels in tokens_, so the new list must be in place before the
    // rebuild. The check below compares with what was last rendered; rendered_ starts without a
    // value, so the first call builds the content even for an empty text.
    tokens_ = tokens;
    if (rendered_ == text && renderedTokens_ == tokens)
        return;
    // clear() and the insertions emit textChanged and cursorPositionChanged. With the flag set
    // both handlers return at once, so half-built text is not reported as an edit.
    updating_ = true;
    const int caret = textCursor().position();
    clear();
    QTextCursor cursor(document());
    QTextCharFormat plain;
    plain.setFont(font());
    qsizetype at = 0;
    // Copies the text between markers and puts a pill in place of each marker. In "Klas {{naam}}!"
    // a marker at 5 of length 8 gives "Klas ", the pill, and at = 13, which leaves "!" for the
    // insertion after the loop.
    for (const TokenTemplates::Marker& m : TokenTemplates::markers(text)) {
        cursor.insertText(text.mid(at, m.location - at), plain);
        insertPill(cursor, m.id);
        at = m.location + m.length;
    }
    cursor.insertText(text.mid(at), plain);
    QTextCursor restored(document());
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less. An old caret of 12 in a text that now has 8 characters goes to 8; in an empty document
    // it goes to 0.
    restored.setPosition(std::clamp(caret, 0, int(document()->characterCount()) - 1));
    setTextCursor(restored);
    // The cursor handler was held off by updating_, so the plain typing format has to be set here.
    setCurrentCharFormat(plain);
    // Otherwise undo would step back through the rebuild itself.
    document()->clearUndoRedoStacks();
    rendered_ = text;
    renderedTokens_ = tokens;
    updating_ = false;
}

void TokenTemplateTextEdit::insertPill(QTextCursor& cursor, const QString& id)
{
    const QString label = valueOf(tokens_, id);
    const qreal dpr = devicePixelRatioF();
    const QImage pill = TokenPillArtwork::image(label, font(), palette().color(QPalette::Text), dpr);
    // The name carries the id, the label and the text colour, so a new value or palette colour
    // registers a new image instead of sharing the name of an older one.
    const QString name = QStringLiteral("zv-pill:%1:%2:%3").arg(id, label, palette().color(QPalette::Text).name());
    document()->addResource(QTextDocument::ImageResource, QUrl(name), pill);
    QTextImageFormat format;
    format.setName(name);
    // The format takes the logical size; without it the image's pixel size could decide the layout
    // on a scaled screen.
    const QSize s = TokenPillArtwork::size(label, font());
    format.setWidth(s.width());
    format.setHeight(s.height());
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    format.setProperty(tokenProperty, id);
    cursor.insertImage(format);
}

// The reverse of setTemplate(). Blocks are joined by a newline, and line separators within a block
// become newlines too, so both kinds of line break look the same in the template.
QString TokenTemplateTextEdit::serialized() const
{
    QString out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            out.append(QLatin1Char('\n'));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString id = fragment.charFormat().property(tokenProperty).toString();
            const QString text = fragment.text();
            // Goes by character because neighbouring pills with the same format can share one
            // fragment: two object characters with the id "naam" give "{{naam}}{{naam}}". An
            // object character without an id has no marker and is left out.
            for (const QChar c : text) {
                if (c == objectCharacter) {
                    if (!id.isEmpty())
                        out.append(QStringLiteral("{{") + id + QStringLiteral("}}"));
                } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
                    out.append(QLatin1Char('\n'));
                } else {
                    out.append(c);
                }
            }
        }
    }
    return out;
}

void TokenTemplateTextEdit::placeToken(const QString& id, int position)
{
    const bool known = std::any_of(tokens_.cbegin(), tokens_.cend(), [&](const TemplateToken& t) { return t.id == id; });
    if (!known)
        return;
    // With a negative position the cursor keeps its selection, which insertImage() then replaces.
    // An explicit position drops the selection first and is clamped to the document.
    QTextCursor cursor = textCursor();
    if (position >= 0) {
        cursor.clearSelection();
        cursor.setPosition(std::clamp(position, 0, int(document()->characterCount()) - 1));
    }
    setFocus(Qt::OtherFocusReason);
    insertPill(cursor, id);
    // Leaves the caret behind the new pill, so typing or a next pill continues from there.
    setTextCursor(cursor);
}

bool TokenTemplateTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // QTextEdit asks this for both paste and drop, so the token type must be accepted here for a
    // dragged pill to land.
    return source->hasFormat(pasteboardType) || source->hasText();
}

void TokenTemplateTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source->hasFormat(pasteboardType)) {
        // On a drop QTextEdit has already moved the caret to the drop point, so no position is
        // needed. An id unknown to this field inserts nothing.
        placeToken(QString::fromUtf8(source->data(pasteboardType)));
        return;
    }
    // Pasted text is plain; stray object characters carry no token and are dropped.
    QString text = source->text();
    text.remove(objectCharacter);
    QTextCharFormat plain;
    plain.setFont(font());
    textCursor().insertText(text, plain);
}

QMimeData* TokenTemplateTextEdit::createMimeDataFromSelection() const
{
    // Copies plain text without the pills: "Hoi ", a pill and "!" go out as "Hoi !". The caller
    // takes ownership of the data.
    auto* data = new QMimeData;
    QString text = textCursor().selection().toPlainText();
    text.remove(objectCharacter);
    data->setText(text);
    return data;
}

void TokenTemplateTextEdit::changed()
{
    if (updating_)
        return;
    const QString text = serialized();
    // Recorded before the callback, so a setTemplate() with this same text that follows from it
    // returns early and keeps the caret and the undo history.
    rendered_ = text;
    renderedTokens_ = tokens_;
    if (onChange)
        onChange(text);
}

// ---- Palette pill

namespace {

// A palette entry that tells a click from a drag. press_ is set while a left press is pending; it
// ends either in a drag, once the pointer has moved more than 3, or in an insertion on release.
class PillView : public QWidget {
public:
    PillView(TemplateToken token, std::function<void(const QString&)> insert, QWidget* parent)
        : QWidget(parent), token_(std::move(token)), insert_(std::move(insert))
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::OpenHandCursor);
        setAccessibleName(token_.title + QStringLiteral(": ") + token_.value);
        setToolTip(QStringLiteral("Klik om deze verwijzing in te voegen, of sleep haar naar de tekst."));
        // Two higher than the pill, which leaves one unit free above and below it.
        setFixedSize(TokenPillArtwork::size(token_.value, font()).width(), 25);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QImage img = TokenPillArtwork::image(token_.value, font(), palette().color(QPalette::WindowText), devicePixelRatioF());
        p.drawImage(QPointF(0, (height() - 23) / 2.0), img);
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawRoundedRect(QRectF(1, (height() - 23) / 2.0 + 1, width() - 2, 21), 10.5, 10.5);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            press_ = event->scenePosition();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!press_)
            return;
        const QPointF delta = event->scenePosition() - *press_;
        if (std::hypot(delta.x(), delta.y()) <= 3)
            return;
        // exec() runs its own event loop. Clearing the press first keeps a later release from
        // counting as a click and inserting the token a second time.
        press_.reset();
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setData(TokenTemplateTextEdit::pasteboardType, token_.id.toUtf8());
        drag->setMimeData(data);
        const QImage img = TokenPillArtwork::image(token_.value, font(), palette().color(QPalette::WindowText), devicePixelRatioF());
        drag->setPixmap(QPixmap::fromImage(img));
        // The hot spot is in logical units: an image 118 pixels wide at ratio 2 gives 118 / 2 / 2
        // = 29, the middle of the pill.
        drag->setHotSpot(QPoint(img.width() / int(std::max(1.0, img.devicePixelRatio())) / 2, 10));
        drag->exec(Qt::CopyAction);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (press_) {
            press_.reset();
            insert_(token_.id);
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            insert_(token_.id);
            return;
        }
        // The base class ignores the key, so it travels on to the parent widgets.
        QWidget::keyPressEvent(event);
    }

private:
    TemplateToken token_;
    std::function<void(const QString&)> insert_;
    std::optional<QPointF> press_;
};

} // namespace

// ---- Editor

TokenTemplateEditor::TokenTemplateEditor(const QString& resetTitle, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(12);
    auto* paletteHost = new QWidget(this);
    palette_ = new QGridLayout(paletteHost);
    palette_->setContentsMargins(0, 0, 0, 0);
    palette_->setHorizontalSpacing(24);
    palette_->setVerticalSpacing(6);
    layout->addWidget(paletteHost);

    text_ = new TokenTemplateTextEdit(this);
    text_->setObjectName(QStringLiteral("token-template-text"));
    text_->setFixedHeight(180);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setStyleSheet(QStringLiteral("QTextEdit#token-template-text { border: 1px solid palette(mid); border-radius: 7px; }"));
    text_->onChange = [this](const QString& text) {
        // Keeps template_ equal to the typed text. setTokens() renders from it, and an older copy
        // would undo what was typed.
        template_ = text;
        if (onChange)
            onChange(text);
    };
    layout->addWidget(text_);

    auto* hint = new QLabel(
        QStringLiteral("Klik op een verwijzing om haar achter de cursor in te voegen, of sleep haar naar de gewenste positie in de tekst."),
        this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    QFont small = hint->font();
    small.setPixelSize(11);
    hint->setFont(small);
    ResultsLook::makeSecondary(hint);
    layout->addWidget(hint);

    auto* reset = new QPushButton(resetTitle, this);
    reset->setObjectName(QStringLiteral("token-template-reset"));
    connect(reset, &QPushButton::clicked, this, [this] {
        // The editor does not change its own text here; the owner is expected to hand in the
        // default through setTemplate().
        if (onReset)
            onReset();
    });
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(reset);
    resetRow->addStretch();
    layout->addLayout(resetRow);
}

void TokenTemplateEditor::setTemplate(const QString& text)
{
    template_ = text;
    text_->setTemplate(template_, tokens_);
}

void TokenTemplateEditor::setTokens(const QList<TemplateToken>& tokens)
{
    // Callers may pass the same list repeatedly; stopping here spares the palette widgets and with
    // them the keyboard focus on a pill.
    if (tokens == tokens_)
        return;
    tokens_ = tokens;
    rebuildPalette();
    text_->setTemplate(template_, tokens_);
}

void TokenTemplateEditor::setPaletteColumns(int columns)
{
    // rebuildPalette() divides by columns_, so zero or a negative count becomes 1.
    columns = std::max(columns, 1);
    if (columns == columns_)
        return;
    columns_ = columns;
    rebuildPalette();
}

void TokenTemplateEditor::rebuildPalette()
{
    // takeAt() hands over the layout item, but the item does not own its widget, so both are
    // deleted. Deleting the cell removes its title and pill as well.
    while (QLayoutItem* item = palette_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Stretch factors outlive the cells. Going from two columns to one, column 1 is set back to 0
    // so that it claims no width.
    for (int c = 0; c < 4; ++c)
        palette_->setColumnStretch(c, c < columns_ ? 1 : 0);
    for (qsizetype i = 0; i < tokens_.size(); ++i) {
        auto* cell = new QWidget(palette_->parentWidget());
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto* title = new QLabel(tokens_[i].title, cell);
        title->setTextFormat(Qt::PlainText);
        QFont f = title->font();
        f.setPixelSize(13);
        title->setFont(f);
        row->addWidget(title);
        row->addStretch();
        row->addWidget(new PillView(tokens_[i], [this](const QString& id) { text_->placeToken(id); }, cell));
        // Fills row by row: with two columns, token 3 goes to row 1, column 1.
        palette_->addWidget(cell, int(i / columns_), int(i % columns_));
        // A child made under a parent that is already visible stays hidden until it is shown.
        cell->show();
    }
    // The host's cached size is stale until told, also while the window is hidden.
    palette_->parentWidget()->updateGeometry();
    if (layout())
        layout()->invalidate();
    updateGeometry();
}

} // namespace zv
