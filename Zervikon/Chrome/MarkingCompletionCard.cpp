#include "Zervikon/Chrome/MarkingCompletionCard.h"

#include "Zervikon/Chrome/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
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
constexpr int widestText = 460;
constexpr int shadowRoom = shadowRadius + shadowOffset;
} // namespace

MarkingCompletionCard::MarkingCompletionCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("completion-banner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    frames_ = new QTimer(this);
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, &MarkingCompletionCard::frame);
    if (parent)
        parent->installEventFilter(this);
    hide();
}

QFont MarkingCompletionCard::titleFont() const
{
    QFont f = font();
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

void MarkingCompletionCard::present(MarkingCompletionEffect::Kind kind, const QDateTime& started, bool reduceMotion)
{
    const QString title = MarkingCompletionEffect::title(kind);
    const QString subtitle = MarkingCompletionEffect::subtitle(kind, started.toMSecsSinceEpoch());
    const bool same = isVisible() && started == started_ && title == title_ && reduceMotion == reduceMotion_;
    title_ = title;
    subtitle_ = subtitle;
    started_ = started;
    reduceMotion_ = reduceMotion;
    setAccessibleName(title_ + QStringLiteral(", ") + subtitle_);
    if (same)
        return;
    place();
    raise();
    show();
    painted_ = -1;
    frame();
    if (!reduceMotion_)
        frames_->start();
}

void MarkingCompletionCard::dismiss()
{
    frames_->stop();
    hide();
}

double MarkingCompletionCard::currentOpacity() const
{
    if (!started_.isValid())
        return 0;
    const double seconds = double(started_.msecsTo(QDateTime::currentDateTime())) / 1000.0;
    return MarkingCompletionEffect::opacity(seconds, reduceMotion_);
}

QRect MarkingCompletionCard::cardRect() const
{
    return rect().adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
}

void MarkingCompletionCard::place()
{
    QWidget* over = parentWidget();
    if (!over)
        return;
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const int symbol = titleMetrics.height();
    const int titleWidth = symbol + 6 + titleMetrics.horizontalAdvance(title_);
    const int room = std::max(120, over->width() - 2 * outerMargin - 2 * sideMargin);
    const int textWidth = std::min({room, std::max(titleWidth, std::min(widestText, subtitleMetrics.horizontalAdvance(subtitle_) + 2))});
    const int subtitleHeight =
        subtitleMetrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, subtitle_).height();
    const QSize card(textWidth + 2 * sideMargin, endMargin + titleMetrics.height() + lineGap + subtitleHeight + endMargin);
    const QSize whole = card + QSize(2 * shadowRoom, 2 * shadowRoom);
    setGeometry(QRect(QPoint((over->width() - whole.width()) / 2, (over->height() - whole.height()) / 2), whole));
}

void MarkingCompletionCard::frame()
{
    const double o = currentOpacity();
    if (!reduceMotion_ && started_.isValid()
        && started_.msecsTo(QDateTime::currentDateTime()) >= qint64(MarkingCompletionEffect::lifetime * 1000))
        frames_->stop();
    if (std::abs(o - painted_) > 0.004)
        update();
}

void MarkingCompletionCard::paintEvent(QPaintEvent*)
{
    const double o = currentOpacity();
    painted_ = o;
    if (o <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(o);
    const QRectF card = QRectF(cardRect());
    // The shadow: black at a third, spread over its radius and lowered a little.
    p.setPen(Qt::NoPen);
    constexpr int layers = 7;
    for (int i = layers; i >= 1; --i) {
        const qreal spread = shadowRadius * qreal(i) / layers;
        QColor shade(0, 0, 0);
        shade.setAlphaF(0.33 * 0.16 * (1.0 - qreal(i - 1) / layers));
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread).translated(0, shadowOffset),
                          cornerRadius + spread, cornerRadius + spread);
    }
    const QPalette& pal = palette();
    const bool dark = pal.color(QPalette::Window).lightnessF() < 0.5;
    QColor backdrop = pal.color(QPalette::Window);
    backdrop = dark ? backdrop.lighter(125) : backdrop.lighter(104);
    p.setBrush(backdrop);
    QColor edge = pal.color(QPalette::WindowText);
    edge.setAlphaF(0.1);
    p.setPen(QPen(edge, 1));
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
    p.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(title_, Qt::ElideRight, titleArea.width()));
    p.setFont(subtitleFont());
    QColor quiet = ink;
    quiet.setAlphaF(dark ? 0.7 : 0.62);
    p.setPen(quiet);
    p.drawText(QRectF(text.left(), text.top() + titleMetrics.height() + lineGap, text.width(),
                      text.height() - titleMetrics.height() - lineGap),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, subtitle_);
}

bool MarkingCompletionCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
