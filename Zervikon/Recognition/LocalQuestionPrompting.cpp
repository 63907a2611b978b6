// The model side of the question recognition: the margin strip and tile prompts that read the
// labels a pupil wrote, the reference-matching prompt that ties unlabelled work to a question, and
// the strict reading of their replies.
#include "Platform/Text/DecimalInteger.h"
#include "Zervikon/Recognition/LocalQuestionPrompts.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Zervikon/QuestionLayout/QuestionColumnLayout.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv::LocalQuestionRecognition {

namespace {

// Placement of a read label.
constexpr double lowestReadLabel = 0.96;
// With a split at 0.5, a point from x 0.482 on counts as the right column and is accepted up to
// 0.68, the split plus `rightColumnReach`.
constexpr double columnTolerance = 0.018;
constexpr double rightColumnReach = 0.18;
// Outside the right column a label may stand up to this far right of the margin line, so a line at
// 0.12 gives a limit of 0.185. A page without a margin line uses `plainReach` from the page's left
// edge.
constexpr double marginReach = 0.065;
constexpr double plainReach = 0.285;
// How far the model's point may lie from the centre of an optical label and still mean that label,
// in fractions of the page's width and height.
constexpr double opticalAcross = 0.065;
constexpr double opticalDown = 0.018;
// A label that both the optical reading and the model saw gains the bonus, then is held between
// floor and ceiling: 0.60 becomes 0.79, 0.80 becomes 0.88 and 0.90 becomes 0.94.
constexpr double takenOverBonus = 0.08;
constexpr double takenOverCeiling = 0.94;
constexpr double takenOverFloor = 0.79;
constexpr double sameLineDown = 0.025;
constexpr double sameLineReach = 0.065;
constexpr double sameLineConfidence = 0.79;
constexpr double otherConfidence = 0.65;
constexpr float hintConfidence = 0.88f;
// Reference rows.
constexpr double occupiedDown = 0.03;
// The down and across distances of a pair must both be undercut before a row is dropped, so work
// at the same height in the other column can stay.
constexpr double occupiedAcross = 0.18;
constexpr double duplicateDown = 0.022;
constexpr double duplicateAcross = 0.2;
constexpr double tileRowTextDown = 0.02;
constexpr double referenceRowMinimumWidth = 0.04;
// The page limit equals two columns of `rowsPerColumn`, so the row ids run to R24 at most and keep
// two digits.
constexpr qsizetype rowsPerPage = 24;
constexpr qsizetype rowsPerColumn = 12;
constexpr double referenceConfidence = 0.68;

// Marked noreturn because callers end a branch with it and give no value of their own there.
[[noreturn]] void unreadable() { throw ReadError(ReadError::Case::invalidModelResponse); }

// The box is centred on `p` until the page's edge clips it: at x 0.005 it runs from 0 to 0.019, so
// its centre moves to 0.0095. Read the original point, not the box's centre, where the exact place
// matters.
QRectF smallBox(QPointF p)
{
    return QRectF(p.x() - 0.014, p.y() - 0.008, 0.028, 0.016) & QRectF(0, 0, 1, 1);
}

// A carriage return followed by a line feed counts as two breaks; `responseLines` drops the empty
// piece between them.
bool isReplyBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Trims `text` of the characters `strip` accepts at either end.
template <class Strip> QString trimmed(QStringView text, Strip strip)
{
    // The second loop stops at `from`, so a text made up wholly of accepted characters gives an
    // empty string.
    qsizetype from = 0, to = text.size();
    while (from < to && strip(text[from]))
        ++from;
    while (to > from && strip(text[to - 1]))
        --to;
    return text.mid(from, to - from).toString();
}

bool isQuoteOrMark(QChar c)
{
    return c.isSpace() || c == u'`' || c == u'*' || c == u'\'' || c == u'"' || c == u'[' || c == u']';
}

// The page's area below the printed header, image 1 of every prompt.
QImage writingArea(const Page& page)
{
    // Cutting at the body top means a height on this image is not a height on the page;
    // `taggedWritingArea` converts between the two. The whole page image stands in when the cut
    // fails.
    if (const auto cut = crop(page.image, QRectF(0, page.bodyTop, 1, 1 - page.bodyTop)))
        return cut->image;
    return page.image;
}

// Menlo Bold at 14 points of the bitmap, else the system's fixed font in bold.
QFont tagFont()
{
    // Built on the first call and kept. The size is set in pixels because the tag's white patch
    // has a fixed pixel size too.
    static const QFont font = [] {
        QFont f(QStringLiteral("Menlo"));
        f.setStyleHint(QFont::Monospace);
        if (!QFontDatabase::hasFamily(f.family()))
            f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setBold(true);
        f.setPixelSize(14);
        return f;
    }();
    return font;
}

QString openLabels(const QList<QString>& questions)
{
    return QStringList(questions.mid(0, Prompts::maximumOpenLabels)).join(u", ");
}

// A label the model read at (x, y) of the page, as a candidate; none when it lies outside the
// label zones, or has no ink and no optical label to take over.
std::optional<QuestionCandidate> place(const Page& page, const QString& label, QPointF point,
                                       const QList<QuestionCandidate>& labels)
{
    // The steps run from cheap to dear and from strong to weak evidence: the zone test first, then
    // an optical label to take over, then ink under the point. Each later step relies on the
    // earlier ones having passed.
    const double x = point.x(), y = point.y();
    if (y < page.bodyTop || y > lowestReadLabel)
        return std::nullopt;
    // With a split at 0.5 and a margin line at 0.1, x 0.49 is accepted as right column, 0.15 as
    // left margin, and 0.3 is refused because it lies in the middle of the left column's work.
    if (page.columnSplit && x >= *page.columnSplit - columnTolerance) {
        if (x > *page.columnSplit + rightColumnReach)
            return std::nullopt;
    } else if (x > (page.margin ? *page.margin + marginReach : plainReach)) {
        return std::nullopt;
    }
    // An optical candidate must have this label as its sole reading; one that is still undecided
    // between several is not taken over. Among those near enough the closest in height wins, and
    // the earlier one on a tie.
    const QuestionCandidate* match = nullptr;
    for (const QuestionCandidate& c : labels) {
        const QPointF centre = c.bounds.center();
        if (c.readings != QList<QString>{label} || std::abs(centre.x() - x) > opticalAcross ||
            std::abs(centre.y() - y) > opticalDown)
            continue;
        if (!match || std::abs(centre.y() - y) < std::abs(match->bounds.center().y() - y))
            match = &c;
    }
    // The optical bounds replace the model's point because they were measured on the page. This
    // path returns before the ink test, so a slightly misplaced point does not lose the label.
    if (match)
        return QuestionCandidate{page.ref, match->bounds, {label},
                                 std::clamp(match->confidence + takenOverBonus, takenOverFloor, takenOverCeiling),
                                 std::nullopt};
    if (!hasInk(point, page.image))
        return std::nullopt;
    // An empty rectangle at the point is enough to ask for its lane, which keeps a text row of the
    // other column from supporting this label.
    const int lane = QuestionColumnLayout::lane(QRectF(point, QSizeF()), page.columnSplit);
    const QList<PDFTextBox> rows = workRows(page);
    // Writing that carries on to the right of the label makes it more credible. For a label at x
    // 0.08 the row must end beyond 0.145, so a row holding little more than the label itself does
    // not count.
    const bool sameLine = std::any_of(rows.cbegin(), rows.cend(), [&](const PDFTextBox& row) {
        return std::abs(row.bounds.center().y() - y) <= sameLineDown && row.bounds.right() > x + sameLineReach &&
               QuestionColumnLayout::lane(row.bounds, page.columnSplit) == lane;
    });
    return QuestionCandidate{page.ref, smallBox(point), {label}, sameLine ? sameLineConfidence : otherConfidence,
                             std::nullopt};
}

QList<QuestionCandidate> stripCandidates(const Page& page, const ModelReader& reader,
                                         const QList<QuestionCandidate>& labels, const QList<QString>& questions,
                                         const QString& context, std::stop_token stop)
{
    // The hints give page positions in whole thousandths, cut off and not rounded: 0.1237 becomes
    // 123. The reply's positions are measured within a strip instead, so the two must not be
    // mixed.
    QStringList hints;
    for (const QuestionCandidate& c : labels) {
        if (hints.size() == Prompts::maximumStripHints)
            break;
        if (c.confidence < hintConfidence)
            continue;
        const QPointF centre = c.bounds.center();
        hints.append(QString::fromLatin1(Prompts::stripHint)
                         .arg(QStringList(c.readings).join(u'/'))
                         .arg(qint64(centre.x() * 1000))
                         .arg(qint64(centre.y() * 1000)));
    }
    QStringList stripLines;
    QList<QImage> images{writingArea(page)};
    for (qsizetype i = 0; i < page.strips.size(); ++i) {
        // Image numbers start at 1 and the writing area is image 1, so the first strip is image 2.
        // The images must be appended in the same order as these lines.
        stripLines.append(QString::fromLatin1(Prompts::stripLine).arg(i + 2).arg(page.strips[i].id));
        images.append(page.strips[i].image);
    }
    const QString prompt = QLatin1String(Prompts::stripPromptStart) + stripLines.join(u' ') + u'\n' + context +
                           QLatin1String(Prompts::stripOrder) + openLabels(questions) +
                           QLatin1String(Prompts::stripHints) + hints.join(u", ");
    const QString reply =
        reader(QString::fromLatin1(Prompts::stripInstructions), prompt, images, Prompts::marginTokens, stop);

    // Throws when no line has the expected form and the model did not abstain; after an abstention
    // the list is empty and the check on `readable` below returns no candidates.
    const QList<StripItem> items = parse(reply);
    QHash<QString, QRectF> strips;
    for (const Strip& s : page.strips)
        strips.insert(s.id, s.bounds);
    // Tells a reply without a usable label from one whose labels were all refused by their place.
    // The second is a valid answer with no candidates, so the flag is set before `place` is asked.
    bool readable = false;
    QList<QuestionCandidate> placed;
    for (const StripItem& item : items) {
        const auto strip = strips.constFind(item.key);
        if (strip == strips.cend())
            continue;
        const auto marker = StudentQuestionLocations::leadingMarker(item.text, false);
        if (!marker || !allowed(marker->label, questions))
            continue;
        readable = true;
        // From strip to page coordinates: in a strip with left edge 0.02 and width 0.34, a reply
        // of 500 arrives as 0.5 and gives x 0.19.
        const QPointF point(strip->left() + item.x * strip->width(), strip->top() + item.y * strip->height());
        if (auto c = place(page, marker->label, point, labels))
            placed.append(std::move(*c));
    }
    if (!readable) {
        if (modelAbstains(reply))
            return {};
        unreadable();
    }
    return deduplicated(placed);
}

} // namespace

// ---- Reply utilities

QList<QString> responseLines(const QString& reply)
{
    // Both limits bound the work on a runaway reply. The loop goes one step past the last
    // character so that a final line without a break is still taken. Empty lines are skipped and
    // do not use up the line limit, but a line of blanks does, as an empty string.
    const QStringView text = QStringView(reply).left(Prompts::replyCharacters);
    QList<QString> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size() && lines.size() < Prompts::replyLines; ++i) {
        if (i < text.size() && !isReplyBreak(text[i]))
            continue;
        if (i > start)
            lines.append(trimmed(text.mid(start, i - start), [](QChar c) { return c.isSpace(); }));
        start = i + 1;
    }
    return lines;
}

QList<QString> modelFields(const QString& line, std::optional<QChar> alternateSeparator)
{
    // A pipe anywhere in the line takes precedence, and the alternate separator applies just when
    // there is none: with a colon allowed, "R03: 2a" gives "R03" and "2a".
    const QChar separator = line.contains(u'|') || !alternateSeparator ? QChar(u'|') : *alternateSeparator;
    // Removes list bullets and dashes around the line before it is split, so "- A|120|455|2b"
    // still starts with the field "A".
    const QString body = trimmed(line, [](QChar c) {
        return (c.isSpace() && !isReplyBreak(c)) || c == u'-' || c == QChar(0x2022);
    });
    QList<QString> fields;
    // Empty parts are skipped before trimming: "A||2" gives two fields, while "A| |2" gives three
    // with an empty one in the middle. Callers check the number of fields, so this decides whether
    // a line is accepted.
    for (const QString& piece : body.split(separator, Qt::SkipEmptyParts))
        fields.append(trimmed(piece, isQuoteOrMark));
    return fields;
}

std::optional<qint64> replyInteger(QStringView field) { return text::decimalInteger(field); }

QString tileIdentifier(const QString& identifier)
{
    // Brings a model's "r3" to "R03", the form `referenceRows` gives its ids. A number outside 1
    // to 99, or another kind of identifier, is just put in upper case and left to fail the
    // caller's lookup.
    const QString upper = identifier.toUpper();
    if (upper.startsWith(u'R'))
        if (const auto n = replyInteger(QStringView(upper).mid(1)); n && *n >= 1 && *n <= 99)
            return QStringLiteral("R%1").arg(*n, 2, 10, QChar(u'0'));
    return upper;
}

bool modelAbstains(const QString& reply)
{
    // One line that is nothing but the word is enough: "**None.**" counts, "none found" does not.
    // Callers ask this after finding nothing usable, so readable answers win over a stray NONE.
    const QList<QString> lines = responseLines(reply);
    return std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return trimmed(line, [](QChar c) {
                   return c.isSpace() || c == u'`' || c == u'*' || c == u'\'' || c == u'"' || c == u'.';
               }).toUpper() == QLatin1String("NONE");
    });
}

QList<StripItem> parse(const QString& reply)
{
    QList<StripItem> items;
    for (const QString& line : responseLines(reply)) {
        // The fields are strip, x, y and label: "a|120|455|2B" becomes key "A", 0.12, 0.455 and
        // "2b". Upper case lets the key meet the strip ids A to D.
        const QList<QString> fields = modelFields(line);
        if (fields.size() != 4)
            continue;
        const auto x = replyInteger(fields[1]), y = replyInteger(fields[2]);
        // A position out of range is dropped and not clamped, since clamping would put the label
        // at an edge the model never named.
        if (!x || !y || *x < 0 || *x > 1000 || *y < 0 || *y > 1000)
            continue;
        items.append(StripItem{fields[0].toUpper(), double(*x) / 1000, double(*y) / 1000, fields[3].toLower()});
    }
    if (items.isEmpty() && !modelAbstains(reply))
        unreadable();
    return items;
}

// ---- Strip and tile prompts

QList<QuestionCandidate> modelLabels(const Page& page, const ModelReader& reader, const QList<QuestionCandidate>& labels,
                                     const QList<QString>& questions, const QString& context, std::stop_token stop)
{
    if (!page.hasBodyWork || page.strips.isEmpty())
        return {};
    // Tiles are preferred because the model then names a numbered tile and the position comes from
    // the tile's anchor; strips make the model estimate the coordinates itself.
    if (!page.tileSheets.isEmpty())
        return tileCandidates(page, reader, labels, questions, context, stop);
    return stripCandidates(page, reader, labels, questions, context, stop);
}

QList<QuestionCandidate> tileCandidates(const Page& page, const ModelReader& reader,
                                        const QList<QuestionCandidate>& labels, const QList<QString>& questions,
                                        const QString& context, std::stop_token stop)
{
    QStringList hints;
    for (const Tile& tile : page.tiles) {
        // The first confident label inside the tile's crop decides. If it has several readings the
        // tile gets no hint, even when a later label there has one.
        const auto hint = std::find_if(labels.cbegin(), labels.cend(), [&](const QuestionCandidate& c) {
            return c.confidence >= hintConfidence && tile.crop.contains(c.bounds.center());
        });
        if (hint != labels.cend() && hint->readings.size() == 1)
            hints.append(tile.id + u'=' + hint->readings.front());
    }
    QList<QImage> images{writingArea(page)};
    images.append(page.tileSheets);
    const QString prompt = QLatin1String(Prompts::tilePromptStart) + context + QLatin1String(Prompts::tileOrder) +
                           openLabels(questions) + QLatin1String(Prompts::tileHints) + hints.join(u", ") +
                           QLatin1String(Prompts::tilePromptEnd);
    const QString reply =
        reader(QString::fromLatin1(Prompts::tileInstructions), prompt, images, Prompts::marginTokens, stop);

    QHash<QString, const Tile*> tiles;
    for (const Tile& tile : page.tiles)
        tiles.insert(tile.id, &tile);
    // A set per tile, so the same label given twice counts once, while two different labels leave
    // the tile contradictory and it is passed over below.
    QHash<QString, QSet<QString>> readings;
    for (const QString& line : responseLines(reply)) {
        const QList<QString> fields = modelFields(line, QChar(u':'));
        if (fields.size() != 2)
            continue;
        const QString id = tileIdentifier(fields[0]);
        if (!tiles.contains(id))
            continue;
        const auto marker = StudentQuestionLocations::leadingMarker(fields[1], false);
        if (!marker || !allowed(marker->label, questions))
            continue;
        readings[id].insert(marker->label);
    }
    // Tested on what was read, not on what was placed: a reply of contradictory or misplaced
    // labels gives an empty list, while one without an allowed label for a known tile is an error
    // unless the model abstained.
    if (readings.isEmpty()) {
        if (modelAbstains(reply))
            return {};
        unreadable();
    }
    QList<QuestionCandidate> placed;
    for (const Tile& tile : page.tiles) {
        const auto read = readings.constFind(tile.id);
        if (read == readings.cend() || read->size() != 1)
            continue;
        if (auto c = place(page, *read->cbegin(), tile.anchor.center(), labels))
            placed.append(std::move(*c));
    }
    return placed;
}

// ---- Reference matching

QList<ReferenceRow> referenceRows(const Page& page, const QList<QRectF>& excluding)
{
    const std::optional<double> split = page.columnSplit;
    QList<ReferenceRow> rows;
    // Sees `rows` by reference, so each point is also tested against the rows accepted before it.
    // The column zones are those of `place`; the two should change together, or rows would be
    // offered where labels are refused.
    const auto acceptable = [&](QPointF p) {
        const double x = p.x(), y = p.y();
        if (split && x >= *split - columnTolerance) {
            if (x > *split + rightColumnReach)
                return false;
        } else if (x > (page.margin ? *page.margin + marginReach : plainReach)) {
            return false;
        }
        if (y < page.bodyTop || y > lowestReadLabel)
            return false;
        // With a label already at (0.08, 0.40), a point at (0.10, 0.42) is dropped as the same
        // work and one at (0.10, 0.44) stays.
        for (const QRectF& r : excluding)
            if (std::abs(r.center().y() - y) < occupiedDown && std::abs(r.center().x() - x) < occupiedAcross)
                return false;
        for (const ReferenceRow& row : rows)
            if (std::abs(row.point.y() - y) < duplicateDown && std::abs(row.point.x() - x) < duplicateAcross)
                return false;
        return true;
    };
    const QList<PDFTextBox> work = workRows(page);
    // Tiles go before text lines, so where both mark the same work the tile's anchor is kept and
    // the line is rejected as its duplicate. A tile needs ink of its own, while a text line was
    // already recognised as writing.
    for (const Tile& tile : page.tiles) {
        const QPointF p = tile.anchor.center();
        if (!acceptable(p) || !hasInk(p, page.image))
            continue;
        const int lane = QuestionColumnLayout::lane(tile.anchor, split);
        const auto line = std::find_if(work.cbegin(), work.cend(), [&](const PDFTextBox& r) {
            return std::abs(r.bounds.center().y() - p.y()) <= tileRowTextDown &&
                   QuestionColumnLayout::lane(r.bounds, split) == lane;
        });
        // The text is a hint for the prompt; a row without a line beside it is still offered. The
        // id stays empty until the final order is known.
        rows.append(ReferenceRow{{}, p, line != work.cend() ? std::optional(line->text) : std::nullopt});
    }
    for (const PDFTextBox& line : work) {
        if (line.bounds.width() < referenceRowMinimumWidth)
            continue;
        // The line's left edge at mid-height stands for the place where a label would have been
        // written.
        const QPointF p(line.bounds.left(), line.bounds.center().y());
        if (acceptable(p))
            rows.append(ReferenceRow{{}, p, line.text});
    }
    QList<ReferenceRow> kept;
    // The limits apply in the order of collection, before sorting, so tile rows take their places
    // ahead of text lines. On a split page each column has its own limit, which keeps a full left
    // column from pushing out the right one.
    if (!split) {
        kept = rows.mid(0, rowsPerPage);
    } else {
        QList<ReferenceRow> right;
        for (const ReferenceRow& row : rows) {
            // Here the split itself divides the columns, without the tolerance: with a split at
            // 0.5, a row at 0.49 uses a place of the left column.
            if (row.point.x() < *split) {
                if (kept.size() < rowsPerColumn)
                    kept.append(row);
            } else if (right.size() < rowsPerColumn) {
                right.append(row);
            }
        }
        kept.append(right);
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const ReferenceRow& a, const ReferenceRow& b) {
        const double pa = QuestionColumnLayout::position(QRectF(a.point, QSizeF()), split);
        const double pb = QuestionColumnLayout::position(QRectF(b.point, QSizeF()), split);
        return pa != pb ? pa < pb : a.point.x() < b.point.x();
    });
    // Numbered after the limit and the sort, so the ids are unique, without gaps and in page
    // order. The drawn tags, the prompt and the reply lookup all rely on these same ids.
    for (qsizetype i = 0; i < kept.size(); ++i)
        kept[i].id = QStringLiteral("R%1").arg(i + 1, 2, 10, QChar(u'0'));
    return kept;
}

QImage taggedWritingArea(const Page& page, const QList<ReferenceRow>& rows)
{
    const QImage base = writingArea(page);
    if (base.isNull())
        return {};
    // Converts to a format without transparency, and the tags are painted on this image, so the
    // page's own image stays unmarked.
    QImage tagged = base.convertToFormat(QImage::Format_RGB888);
    if (tagged.isNull())
        return {};
    const double w = tagged.width(), h = tagged.height(), b = page.bodyTop;
    QPainter painter(&tagged);
    if (!painter.isActive())
        return {};
    painter.setFont(tagFont());
    for (const ReferenceRow& row : rows) {
        // The tag stands 40 pixels left of the point, clear of the writing, but starts at least 2
        // pixels in and at most at `w` - 35, which leaves its 31 pixels inside the image's right
        // edge.
        const double left = std::min(std::max(row.point.x() * w - 40, 2.0), w - 35);
        // Undoes the cut at the body top: with a body top of 0.145, a page height of 0.5725 is
        // 0.4275 of the remaining 0.855, halfway down the image.
        const double top = (row.point.y() - b) / (1 - b) * h; // the tag's base line, from the top
        painter.fillRect(QRectF(left, top - 9, 31, 17), QColor::fromRgbF(1, 1, 1, 0.94f));
        painter.setPen(QColor::fromRgbF(0.38f, 0, 0.34f));
        painter.drawText(QPointF(left + 1, top + 5), row.id);
    }
    painter.end();
    return tagged;
}

QList<QuestionCandidate> fallbackCandidates(const Page& page, const ModelReader& reader,
                                            const QList<Reference>& references, const QList<QRectF>& occupied,
                                            std::stop_token stop)
{
    // Work that needs no model comes first: without references, body work, free rows or a tagged
    // image the reader is not called.
    if (references.isEmpty() || !page.hasBodyWork)
        return {};
    const QList<ReferenceRow> rows = referenceRows(page, occupied);
    if (rows.isEmpty())
        return {};
    const QImage tagged = taggedWritingArea(page, rows);
    if (tagged.isNull())
        return {};

    // A named copy and not a temporary, because `byLabel` later holds pointers into it. The lookup
    // thereby accepts just the references the model was shown.
    const QList<Reference> offered = references.mid(0, Prompts::maximumReferences);
    QList<QImage> images{tagged};
    QStringList referenceLines;
    for (const Reference& r : offered) {
        QString line = QLatin1String(Prompts::referenceQuestion) + r.number;
        if (r.image) {
            // Appended before the number is taken, so the size is the image's own number: after
            // the tagged page as image 1, the first reference image is image 2.
            images.append(*r.image);
            line += QString::fromLatin1(Prompts::referenceImage).arg(images.size());
        }
        QStringList texts;
        // Each text is shortened by itself before joining, so a long first text does not crowd out
        // the ones after it.
        for (const QString& t : r.texts)
            texts.append(t.left(Prompts::referenceTextLength));
        const QString joined = texts.join(QStringLiteral(" / "));
        if (!joined.isEmpty())
            line += QStringLiteral(": ") + joined;
        referenceLines.append(line);
    }
    QStringList ids, hints;
    for (const ReferenceRow& row : rows) {
        ids.append(row.id);
        if (row.text)
            hints.append(row.id + QStringLiteral(": ") + row.text->left(Prompts::rowHintLength));
    }
    const QString prompt = QLatin1String(Prompts::referencePromptStart) + ids.join(u", ") + QStringLiteral(".\n") +
                           referenceLines.join(u'\n') + QLatin1String(Prompts::referenceHints) + hints.join(u'\n');
    const QString reply =
        reader(QString::fromLatin1(Prompts::referenceInstructions), prompt, images, Prompts::referenceTokens, stop);

    QHash<QString, const Reference*> byLabel;
    // When two references share a number apart from case, the first one is kept; a plain insert
    // would let the last one win.
    for (const Reference& r : offered)
        if (!byLabel.contains(r.number.toLower()))
            byLabel.insert(r.number.toLower(), &r);
    QHash<QString, const ReferenceRow*> byID;
    for (const ReferenceRow& row : rows)
        byID.insert(row.id, &row);
    QHash<QString, QSet<QString>> matches;
    QList<QuestionCandidate> found;
    for (const QString& line : responseLines(reply).mid(0, Prompts::referenceReplyLines)) {
        // Three fields are expected: the row, the question and the cue that ties the work to it.
        const QList<QString> fields = modelFields(line);
        if (fields.size() != 3)
            continue;
        const ReferenceRow* row = byID.value(tileIdentifier(fields[0]));
        if (!row)
            continue;
        const auto marker = StudentQuestionLocations::leadingMarker(fields[1], false);
        if (!marker)
            continue;
        const Reference* reference = byLabel.value(marker->label);
        if (!reference)
            continue;
        // Recorded before the cue is checked, so an unsupported match still counts as an answer
        // and as a contradiction: R03 matched to 2a with a good cue and to 2b with a poor one is
        // ambiguous and yields neither.
        matches[row->id].insert(marker->label);
        if (supportsCue(fields[2], *reference))
            found.append(QuestionCandidate{page.ref, smallBox(row->point), {marker->label}, referenceConfidence,
                                           std::nullopt});
    }
    // A reply whose matches all lack a supporting cue passes this test and ends in an empty list,
    // not an error.
    if (matches.isEmpty()) {
        if (modelAbstains(reply))
            return {};
        unreadable();
    }
    QList<QPointF> ambiguous;
    for (const ReferenceRow& row : rows)
        if (matches.value(row.id).size() > 1)
            ambiguous.append(row.point);
    QList<QuestionCandidate> kept;
    // Candidates carry no row id, so they are tied back to a row by the point in their box. The
    // box reaches 0.014 across and 0.008 down from its point, less than the spacing `acceptable`
    // enforces in at least one direction, so it cannot take in another row's point.
    for (const QuestionCandidate& c : found)
        if (std::none_of(ambiguous.cbegin(), ambiguous.cend(), [&](QPointF p) { return c.bounds.contains(p); }))
            kept.append(c);
    return deduplicated(kept);
}

} // namespace zv::LocalQuestionRecognition
