/*
 * Draws the banner for one finished step and drives its frames. present() fixes the texts, the
 * options and the start, lays the card out, draws it once into an image and asks the animation
 * clock for frames. animationFrame() only marks changed areas for repainting; paintEvent() works
 * out the look afresh from the banner's age. A valid started_ means there is a banner: the age,
 * the opacity and the painting all test it, and dismiss() clears it. place() has to run before
 * renderCard(), which takes its size from card_.
 */
#include "Zervikon/Chrome/MarkingCompletionCard.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zv {

namespace {
constexpr int sideMargin = 22;      // texts from the card's left and right edges
constexpr int endMargin = 14;       // texts from its top and bottom edges
constexpr int outerMargin = 12;     // the card from the window's edges
constexpr int lineGap = 5;
constexpr qreal cornerRadius = 24;
constexpr int shadowRadius = 14;
constexpr int shadowOffset = 5;
// Limits only the subtitle, which wraps beyond it; a wider title still widens the card.
constexpr int widestText = 460;
// 14 + 5 = 19 on every side: the widest shadow layer reaches 14 out and lies 5 lower, so the
// bottom edge needs all of it.
constexpr int shadowRoom = shadowRadius + shadowOffset;

// The rectangle a confetti piece covers, with a point for antialiasing.
QRect pieceRect(const MarkingCompletionEffect::ConfettiPiece& piece)
{
    const int r = int(std::ceil(piece.scale)) + 1;
    // Floor, not a plain cast, because pieces start at negative x and a cast would round those
    // towards zero.
    return QRect(int(std::floor(piece.centre.x())) - r, int(std::floor(piece.centre.y())) - r, 2 * r + 1, 2 * r + 1);
}
} // namespace

MarkingCompletionCard::MarkingCompletionCard(QWidget* parent, AnimationClock* clock) : QWidget(parent), clock_(clock)
{
    setObjectName(QStringLiteral("completion-banner"));
    // The widget covers its whole parent, so without this it would swallow every click meant for
    // what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    const auto& colors = MarkingCompletionEffect::confettiColors();
    for (std::size_t i = 0; i < colors.size(); ++i)
        brushes_[i] = QBrush(colors[i]);
    if (parent) {
        // Resizing the parent does not resize a child by itself; eventFilter() makes the card
        // follow.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    hide();
}

MarkingCompletionCard::~MarkingCompletionCard()
{
    // The clock may outlive this widget and must not call a destroyed client; clock_ is null if
    // the clock went first.
    if (clock_)
        clock_->stop(this);
}

AnimationClock* MarkingCompletionCard::clock()
{
    // Looked up when first needed, and again if the clock in use has been destroyed.
    if (!clock_)
        clock_ = &AnimationClock::of(this);
    return clock_;
}

QFont MarkingCompletionCard::titleFont() const
{
    QFont f = font();
    // Relative to the widget's font (12 pt gives 18.6 pt). place() measures and renderCard() draws
    // with this same font, so both agree on the size.
    f.setPointSizeF(f.pointSizeF() * 1.55);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont MarkingCompletionCard::subtitleFont() const
{
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.95);
    return f;
}

void MarkingCompletionCard::present(MarkingCompletionEffect::Kind kind, const QDateTime& started, bool allowConfetti,
                                    bool reduceMotion)
{
    const bool confetti = MarkingCompletionEffect::showsConfetti(kind, allowConfetti, reduceMotion);
    if (isVisible() && started == started_ && kind == kind_ && reduceMotion == reduceMotion_ && confetti == confetti_)
        return;
    AnimationClock* c = clock();
    // The same start with other options, such as reduce motion switched on halfway, refreshes the
    // look but lets the age run on.
    const bool sameBanner = isVisible() && started == started_;
    kind_ = kind;
    title_ = MarkingCompletionEffect::title(kind);
    subtitle_ = MarkingCompletionEffect::subtitle(kind, MarkingCompletionEffect::seed(started.toMSecsSinceEpoch()));
    reduceMotion_ = reduceMotion;
    confetti_ = confetti;
    if (!sameBanner) {
        started_ = started;
        // A start in the future (a clock change) counts as now.
        const double ago = std::max<qint64>(0, started.msecsTo(QDateTime::currentDateTime())) / 1000.0;
        // The wall clock is read only here; from now on the animation clock counts. A step
        // completed 1.5 s ago gets a start 1.5 s back, so the banner appears at age 1.5.
        startedAt_ = c->now() - ago;
        lastPieces_.fill(QRect());
    }
    setAccessibleName(title_ + QStringLiteral(", ") + subtitle_);
    place();
    renderCard();
    raise();
    show();
    // No real opacity is near -1, so the next frame is sure to repaint the card.
    paintedOpacity_ = -1;
    update();
    if (!reduceMotion_ && isAnimating())
        c->start(this);
    else
        c->stop(this);
}

void MarkingCompletionCard::dismiss()
{
    if (clock_)
        clock_->stop(this);
    // Also makes a later present() with the same start count as a new banner.
    started_ = QDateTime();
    hide();
}

double MarkingCompletionCard::age() const
{
    if (!started_.isValid())
        return 0;
    // With the clock gone the age reads 0.
    const double now = clock_ ? clock_->now() : startedAt_;
    return std::max(0.0, now - startedAt_);
}

double MarkingCompletionCard::currentOpacity() const
{
    if (!started_.isValid())
        return 0;
    return MarkingCompletionEffect::opacity(age(), reduceMotion_);
}

bool MarkingCompletionCard::isAnimating() const
{
    if (!started_.isValid() || reduceMotion_)
        return false;
    // Confetti can outlast the card, so frames go on until the later of the two ends.
    const double t = age();
    return t < MarkingCompletionEffect::lifetime || (confetti_ && t < MarkingCompletionEffect::confettiEnd);
}

int MarkingCompletionCard::piecesInAir() const
{
    if (!confetti_ || !started_.isValid())
        return 0;
    int n = 0;
    MarkingCompletionEffect::ConfettiPiece piece;
    for (int i = 0; i < MarkingCompletionEffect::confettiPieces; ++i)
        n += MarkingCompletionEffect::confettiPiece(i, age(), width(), height(), piece) ? 1 : 0;
    return n;
}

QRect MarkingCompletionCard::cardRect() const
{
    return card_.adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
}

void MarkingCompletionCard::place()
{
    if (QWidget* over = parentWidget())
        setGeometry(over->rect());
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const int symbol = titleMetrics.height();
    const int titleWidth = symbol + 6 + titleMetrics.horizontalAdvance(title_);
    // The margins take 68, so a window 600 wide leaves 532; below 188 the text keeps 120.
    const int room = std::max(120, width() - 2 * outerMargin - 2 * sideMargin);
    // The 2 extra keep rounding from wrapping a subtitle that fits one line. With a title of 240,
    // a subtitle of 520 and room for 732, the text becomes 460 wide and the subtitle wraps.
    const int textWidth = std::min({room, std::max(titleWidth, std::min(widestText, subtitleMetrics.horizontalAdvance(subtitle_) + 2))});
    // The height of 10000 is just ample room; the result is the height of the wrapped lines.
    const int subtitleHeight =
        subtitleMetrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, subtitle_).height();
    const QSize card(textWidth + 2 * sideMargin, endMargin + titleMetrics.height() + lineGap + subtitleHeight + endMargin);
    const QSize whole = card + QSize(2 * shadowRoom, 2 * shadowRoom);
    card_ = QRect(QPoint((width() - whole.width()) / 2, (height() - whole.height()) / 2), whole);
}

// The card with its shadow, drawn once per banner, size and appearance; frames only blend it.
void MarkingCompletionCard::renderCard()
{
    const qreal dpr = devicePixelRatioF();
    cardImage_ = QPixmap((QSizeF(card_.size()) * dpr).toSize());
    cardImage_.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, and the corners and shadow need transparency below
    // them.
    cardImage_.fill(Qt::transparent);
    QPainter p(&cardImage_);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(QPointF(shadowRoom, shadowRoom), QSizeF(card_.size() - QSize(2 * shadowRoom, 2 * shadowRoom)));
    // The shadow: black at a third, spread over its radius and lowered a little.
    p.setPen(Qt::NoPen);
    constexpr int layers = 7;
    // From the widest and faintest layer (14 out, alpha about 0.0075) to the narrowest (2 out,
    // about 0.053); they overlap, so the shadow darkens towards the card.
    for (int i = layers; i >= 1; --i) {
        const qreal spread = shadowRadius * qreal(i) / layers;
        QColor shade(0, 0, 0);
        shade.setAlphaF(0.33f * 0.16f * (1.0f - float(i - 1) / layers));
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread).translated(0, shadowOffset),
                          cornerRadius + spread, cornerRadius + spread);
    }
    const QPalette& pal = palette();
    const bool dark = isDarkAppearance(pal);
    QColor backdrop = pal.color(QPalette::Window);
    backdrop = dark ? backdrop.lighter(125) : backdrop.lighter(104);
    p.setBrush(backdrop);
    QColor edge = pal.color(QPalette::WindowText);
    edge.setAlphaF(0.1f);
    p.setPen(QPen(edge, 1));
    // Half a pixel inwards, so the one-pixel edge falls on whole pixels and inside the card.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);

    const QRectF text = card.adjusted(sideMargin, endMargin, -sideMargin, -endMargin);
    const QFont big = titleFont();
    const QFontMetricsF titleMetrics(big);
    const qreal symbol = titleMetrics.height() * 0.9;
    const qreal titleWidth = std::min(text.width(), symbol + 6 + titleMetrics.horizontalAdvance(title_));
    const qreal left = text.center().x() - titleWidth / 2;
    const QColor ink = pal.color(QPalette::WindowText);
    Symbols::draw(p, QStringLiteral("checkmark.circle.fill"),
                  QRectF(left, text.top() + (titleMetrics.height() - symbol) / 2, symbol, symbol), ink);
    p.setFont(big);
    p.setPen(ink);
    const QRectF titleArea(left + symbol + 6, text.top(), titleWidth - symbol - 6, titleMetrics.height());
    // Shortened only when the window is too narrow for the whole title.
    p.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(title_, Qt::ElideRight, titleArea.width()));
    p.setFont(subtitleFont());
    QColor quiet = ink;
    quiet.setAlphaF(dark ? 0.7f : 0.62f);
    p.setPen(quiet);
    p.drawText(QRectF(text.left(), text.top() + titleMetrics.height() + lineGap, text.width(),
                      text.height() - titleMetrics.height() - lineGap),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, subtitle_);
}

void MarkingCompletionCard::animationFrame(double)
{
    if (!isAnimating()) {
        clock_->stop(this);
        // One last full repaint clears what the previous frame left behind.
        update();
        return;
    }
    const double o = currentOpacity();
    // About one step of 8-bit alpha, so the card is not repainted while it stands fully opaque.
    if (std::abs(o - paintedOpacity_) > 0.004)
        update(card_);
    if (!confetti_)
        return;
    const double t = age();
    MarkingCompletionEffect::ConfettiPiece piece;
    for (int i = 0; i < MarkingCompletionEffect::confettiPieces; ++i) {
        QRect& last = lastPieces_[std::size_t(i)];
        // The old place is repainted to erase the piece, the new one to draw it.
        if (!last.isNull())
            update(last);
        if (MarkingCompletionEffect::confettiPiece(i, t, width(), height(), piece)) {
            last = pieceRect(piece);
            update(last);
        } else {
            last = QRect();
        }
    }
}

void MarkingCompletionCard::paintEvent(QPaintEvent*)
{
    if (!started_.isValid())
        return;
    // One age for the whole pass, so the card and all pieces show the same moment.
    const double t = age();
    QPainter p(this);
    if (confetti_ && !reduceMotion_) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        MarkingCompletionEffect::ConfettiPiece piece;
        for (int i = 0; i < MarkingCompletionEffect::confettiPieces; ++i) {
            if (!MarkingCompletionEffect::confettiPiece(i, t, width(), height(), piece))
                continue;
            const double x = piece.centre.x(), y = piece.centre.y(), s = piece.scale;
            const QPointF diamond[4] = {{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}};
            p.setOpacity(piece.opacity);
            p.setBrush(brushes_[std::size_t(piece.color)]);
            p.drawConvexPolygon(diamond, 4);
        }
    }
    const double o = MarkingCompletionEffect::opacity(t, reduceMotion_);
    paintedOpacity_ = o;
    if (o <= 0)
        return;
    // Needed even at 1, since the confetti loop leaves the painter at the last piece's opacity.
    p.setOpacity(o);
    p.drawPixmap(card_.topLeft(), cardImage_);
}

void MarkingCompletionCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Font and colours are fixed in cardImage_, so a change of either needs a new layout and
    // image.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) && started_.isValid()) {
        place();
        renderCard();
        update();
    }
}

bool MarkingCompletionCard::eventFilter(QObject* watched, QEvent* event)
{
    // While hidden nothing is needed: present() places the card anew.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
        renderCard();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
