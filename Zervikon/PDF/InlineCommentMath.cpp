#include "Zervikon/PDF/InlineCommentMath.h"

#include <QCache>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>
#include <mutex>

namespace zv {

InlineMathCell::InlineMathCell(math::Formula formula, qreal scale, QColor ink)
    : formula_(std::move(formula)), scale_(scale), ink_(std::move(ink))
{
    const QSizeF image = formula_.size();
    const qreal b = formula_.baseline();
    baseline = std::ceil(b * scale_);
    lift_ = baseline - b * scale_;
    size = QSizeF(image.width() * scale_, std::ceil(lift_ + image.height() * scale_));
}

void InlineMathCell::draw(QPainter& painter, const QRectF& rect) const
{
    // The formula's baseline lies `baseline` above the cell's bottom edge.
    const QTransform place = QTransform::fromScale(scale_, scale_) *
                             QTransform::fromTranslate(rect.left(), rect.bottom() - baseline);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink_);
    for (const QPainterPath& piece : formula_.pieces)
        painter.drawPath(place.map(piece));
    painter.restore();
}

namespace InlineCommentMath {

namespace {

const QRegularExpression& delimiterPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<!\\)\\\(([^\r\n]*?)\\\)|(?<![\\$])\$(?![\s$])([^\r\n$]+?)(?<![\\\s])\$(?![\p{N}$]))"),
        QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT(pattern.isValid());
    return pattern;
}

const QRegularExpression& colorCommandPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\\(?:color|colorbox|textcolor)(?![A-Za-z]))"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

struct CacheKey {
    QString text;
    qreal pointSize;
    QRgba64 ink;
    qreal maximumWidth;
    friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

size_t qHash(const CacheKey& k, size_t seed = 0) noexcept
{
    return qHashMulti(seed, k.text, k.pointSize, quint64(k.ink), k.maximumWidth);
}

struct CacheEntry {
    std::shared_ptr<const InlineMathCell> cell;
};

std::mutex cacheMutex;
QCache<CacheKey, CacheEntry>& cache()
{
    static QCache<CacheKey, CacheEntry> c(256);
    return c;
}

QString trimmedSpacesAndTabs(const QString& s)
{
    qsizetype start = 0, end = s.size();
    while (start < end && (s[start] == u' ' || s[start] == u'\t'))
        ++start;
    while (end > start && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(start, end - start);
}

// Only characters of the safe subset: no colour commands, no "$ # % ~", balanced braces nested
// less than 25 deep, and only symbols the typesetter knows.
bool isSafe(const QString& formula)
{
    if (formula.contains(colorCommandPattern()))
        return false;
    bool escape = false;
    int depth = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, formula);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        const QString g = formula.mid(start, next - start);
        start = next;
        if (escape) {
            escape = false;
            continue;
        }
        if (g == u"\\") {
            escape = true;
        } else if (g == u"{") {
            if (++depth >= 25)
                return false;
        } else if (g == u"}") {
            if (depth == 0)
                return false;
            --depth;
        } else if (g == u"$" || g == u"#" || g == u"%" || g == u"~") {
            return false;
        } else if (g == u"\r\n") {
            continue;
        } else {
            const QList<uint> scalars = g.toUcs4();
            if (scalars.size() == 1 && scalars[0] < 128)
                continue;
            if (scalars.size() != 1 || !math::hasSymbol(char32_t(scalars[0])))
                return false;
        }
    }
    return depth == 0 && !escape;
}

} // namespace

bool hasMathFont() { return math::fontAvailable(); }

std::shared_ptr<const InlineMathCell> formulaAttachment(const QString& formula, const QFont& font, const QColor& ink,
                                                        qreal maximumWidth)
{
    const QString text = trimmedSpacesAndTabs(formula);
    if (text.isEmpty() || text.size() > 240)
        return nullptr;
    const CacheKey key{text, font.pointSizeF(), ink.rgba64(), maximumWidth};
    {
        std::lock_guard lock(cacheMutex);
        if (const CacheEntry* hit = cache().object(key))
            return hit->cell;
    }
    if (!isSafe(text))
        return nullptr;
    math::Formula typeset;
    try {
        typeset = math::typeset(text, font.pointSizeF());
    } catch (const math::TypesetError&) {
        return nullptr;
    }
    const QSizeF size = typeset.size();
    if (!(size.width() > 0) || !(size.height() > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return nullptr;
    const qreal scale = std::min(std::max(maximumWidth - 2, qreal(1)) / size.width(), qreal(1));
    auto cell = std::make_shared<const InlineMathCell>(std::move(typeset), scale, ink);
    std::lock_guard lock(cacheMutex);
    cache().insert(key, new CacheEntry{cell});
    return cell;
}

CorrectionText attributedText(const QString& text, const QFont& font, const QColor& ink,
                              const ParagraphStyle& paragraphStyle, qreal maximumWidth)
{
    CorrectionText result(font, ink, paragraphStyle);
    if ((!text.contains(QStringLiteral("\\(")) && !text.contains(u'$')) || !hasMathFont()) {
        result.appendText(text);
        return result;
    }
    qsizetype cursor = 0;
    QRegularExpressionMatchIterator it = delimiterPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString formula = m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2);
        auto cell = formulaAttachment(formula, font, ink, maximumWidth);
        if (!cell)
            continue;
        result.appendText(text.mid(cursor, m.capturedStart(0) - cursor));
        result.appendMath(std::move(cell));
        cursor = m.capturedEnd(0);
    }
    result.appendText(text.mid(cursor));
    return result;
}

} // namespace InlineCommentMath
} // namespace zv
