/*
 * Reads the pages of a PDF into layouts of text lines and labelled headings, then follows each
 * question from its first place forward, one page at a time. Both `locations` overloads go through
 * `locate`, which hands the opened document to `continueFrom`; that builds one Locator over the
 * layouts and asks it for a sequence per question. The Locator's page list is fixed once built,
 * while its store of rendered ink grows as regions are measured. Positions are fractions of the
 * page with y growing downwards.
 */
#include "Zervikon/Recognition/ReferenceContinuations.h"

#include "Zervikon/Recognition/ReferenceLocations.h"
#include "Zervikon/Recognition/ReferenceLocations_p.h"

#include <algorithm>
#include <cmath>

namespace zv::ReferenceContinuations {

namespace {

using Recognition::Internal::ReferenceInk;
using Recognition::Internal::unicodePattern;

const QRegularExpression& linePattern()
{
    static const QRegularExpression pattern = unicodePattern(QStringLiteral(R"([^\r\n]+)"));
    return pattern;
}

// Group 1 is the number and group 2 the optional part letter: "3p Opgave 5 b" gives "5" and "b".
// In "Vraag 5 de" the closing \b refuses the "d" as a letter, and the label stays "5".
const QRegularExpression& continuationHeadingPattern()
{
    static const QRegularExpression pattern = unicodePattern(
        QStringLiteral(R"((?i)^\h*(?:\d+\h*p\h+)*(?:opgave|vraag|exercise|question)\h+(\d+)\h?([a-z]?)\b)"));
    return pattern;
}

// "3b) Show" gives "3b", while "3.5 kg" does not match because a digit follows the point.
const QRegularExpression& continuationNumberedPattern()
{
    static const QRegularExpression pattern =
        unicodePattern(QStringLiteral(R"((?i)^\h*(\d+)([a-z]?)\h*[.):](?=\h|\p{L}|$))"));
    return pattern;
}

// Has to fit the whole line, as "7", "Page 3 of 12" or "3/12 continue" do. A lone number fits as
// well, so pageLayout heeds it only on lines low on the page.
const QRegularExpression& continuationFooterPattern()
{
    static const QRegularExpression pattern = unicodePattern(QStringLiteral(
        R"((?i)^\h*(?:(?:page|pagina|bladzijde)\h+)?\d{1,3}(?:\h*(?:/|of|van)\h*\d{1,3})?(?:\h+(?:continue|continued|end of test|vervolg|einde).*)?\h*$)"));
    return pattern;
}

constexpr double defaultFooterTop = 0.94;
constexpr int inkMaxDimension = 720;

// A text line with its box clipped to the page. `label` is the lower-case number with its part
// letter, such as "5b"; lines without one are treated as running text.
struct Line {
    QString text;
    QRectF bounds;
    std::optional<QString> label;
};

struct PageLayout {
    pdf::Page page;
    QList<Line> lines;    // above the footer, by top
    QList<Line> headings; // the lines with a label
    double footerY = defaultFooterTop;
};

// The text trimmed of spaces and tabs only.
QString trimmedOfBlanks(const QString& text)
{
    // A text of blanks alone ends with `from` equal to `to` and gives an empty string, which
    // pageLayout drops.
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from);
}

// Gives nothing for a page without a size, without text or without a line above the footer. Such a
// page ends a sequence that reaches it, because Locator::sequence needs the layouts on both sides
// of a page break.
std::optional<PageLayout> pageLayout(const pdf::Page& page, const QSet<QString>& requested)
{
    const QSizeF size = page.size();
    // Negated comparisons, so that a NaN size is refused too.
    if (!(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    const pdf::PageText text = pdf::PageText::of(page);
    if (text.isBlank())
        return std::nullopt;
    const QRectF unitPage(0, 0, 1, 1);
    PageLayout layout{page, {}, {}, defaultFooterTop};
    QList<Line> lines;
    for (auto it = linePattern().globalMatch(text.string()); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const std::optional<QRectF> box = text.bounds(m.capturedStart(), m.capturedLength());
        if (!box)
            continue;
        const QString trimmed = trimmedOfBlanks(m.captured());
        const QRectF bounds = box->intersected(unitPage);
        if (trimmed.isEmpty() || bounds.isNull() || bounds.isEmpty())
            continue;
        Line line{trimmed, bounds, std::nullopt};
        if (line.bounds.top() > 0.86 && continuationFooterPattern().match(trimmed).hasMatch())
            layout.footerY = std::min(layout.footerY, line.bounds.top());
        // A heading word is enough for a label, even for a question not asked for, so that it
        // closes the region of the question before it. A bare number counts only when asked for;
        // otherwise a numbered list inside an answer could cut its region short.
        if (const auto heading = continuationHeadingPattern().match(trimmed); heading.hasMatch()) {
            line.label = (heading.captured(1) + heading.captured(2)).toLower();
        } else if (const auto numbered = continuationNumberedPattern().match(trimmed); numbered.hasMatch()) {
            const QString label = (numbered.captured(1) + numbered.captured(2)).toLower();
            if (requested.contains(label))
                line.label = label;
        }
        lines.append(std::move(line));
    }
    // Filtering waits until all lines are read, since the footer may come in the text before lines
    // that stand beneath it.
    for (Line& line : lines)
        if (line.bounds.top() < layout.footerY)
            layout.lines.append(std::move(line));
    if (layout.lines.isEmpty())
        return std::nullopt;
    // The order of the text need not be that of the page, and the Locator takes the first and last
    // heading for the highest and lowest one.
    std::stable_sort(layout.lines.begin(), layout.lines.end(),
                     [](const Line& a, const Line& b) { return a.bounds.top() < b.bounds.top(); });
    for (const Line& line : std::as_const(layout.lines))
        if (line.label)
            layout.headings.append(line);
    return layout;
}

// Callers may keep pointers to lines in pages(), as continueFrom does, because the list is not
// changed after construction.
class Locator {
public:
    explicit Locator(QList<std::optional<PageLayout>> pages) : pages_(std::move(pages)) {}

    const QList<std::optional<PageLayout>>& pages() const { return pages_; }

    // Adds at most one place per page and stops at the first page that does not carry on; a start
    // outside the document comes back alone. The place added last becomes `current`, so a question
    // on pages 2 and 3 reaches page 4 only if its region on page 3 runs to the foot again.
    QList<ReferenceLocation> sequence(const ReferenceLocation& start, const QString& label)
    {
        QList<ReferenceLocation> result{start};
        if (start.pageIndex < 0 || start.pageIndex >= pages_.size())
            return result;
        ReferenceLocation current = start;
        for (qint64 page = start.pageIndex + 1; page < pages_.size();) {
            const std::optional<PageLayout>& previous = pages_[page - 1];
            const std::optional<PageLayout>& next = pages_[page];
            if (!previous || !next || !endsPage(*previous, current))
                break;
            std::optional<ReferenceLocation> candidate;
            // The next page may repeat the asked label or the last label of the previous page: a
            // question "5" whose page ends within "5c" continues under a second "5c" heading.
            const bool continuedHeading =
                !next->headings.isEmpty() &&
                (next->headings.first().label == label ||
                 (!previous->headings.isEmpty() && next->headings.first().label == previous->headings.last().label));
            if (continuedHeading)
                candidate = section(next->headings.first(), page);
            else
                candidate = runningText(*previous, *next, page);
            if (!candidate)
                break;
            result.append(*candidate);
            current = *candidate;
            page = candidate->pageIndex + 1;
        }
        return result;
    }

    std::optional<ReferenceLocation> section(const Line& heading, qint64 page)
    {
        const std::optional<PageLayout>& layout = pages_.value(page);
        if (!layout)
            return std::nullopt;
        const Line* next = nullptr;
        for (const Line& h : layout->headings) {
            // A heading printed beside this one does not end the section: the next one has to
            // begin at this heading's bottom or lower, with 0.002 to spare for touching boxes.
            if (h.bounds.top() >= heading.bounds.bottom() - 0.002) {
                next = &h;
                break;
            }
        }
        const double from = std::max(heading.bounds.top() - 0.006, 0.0);
        // A next heading at 0.60 gives 0.596; without one, a footer at 0.94 gives 0.936.
        const double to = std::min(next ? next->bounds.top() : layout->footerY, layout->footerY) - 0.004;
        return location(page, from, to, heading.bounds);
    }

private:
    // Whether the question at `current` runs to the foot of the previous page.
    static bool endsPage(const PageLayout& previous, const ReferenceLocation& current)
    {
        // A heading that begins below the region shows that something else follows on this page.
        if (!previous.headings.isEmpty() && previous.headings.last().bounds.top() > current.bounds.bottom())
            return false;
        // With the footer at 0.94 this is min(0.84, 0.76) = 0.76: the region has to reach 0.76,
        // and an unlabelled line ending at 0.70 or lower has to touch it. Asking for the line
        // keeps out a region that ink alone, such as a drawing, stretches downwards.
        const double reach = std::min(previous.footerY - 0.1, 0.76);
        if (current.bounds.bottom() < reach)
            return false;
        return std::any_of(previous.lines.cbegin(), previous.lines.cend(), [&](const Line& line) {
            return !line.label && line.bounds.bottom() >= reach - 0.06 && line.bounds.intersects(current.bounds);
        });
    }

    // The top of the next page down to its first heading, when it begins with ordinary text.
    std::optional<ReferenceLocation> runningText(const PageLayout& previous, const PageLayout& next, qint64 page)
    {
        // An unlabelled line in the top 0.16 printed identically on both pages is taken for a page
        // header, and the search starts under the lowest of these. A header containing the page
        // number differs between the pages and is not found this way.
        QSet<QString> previousTop;
        for (const Line& line : previous.lines)
            if (!line.label && line.bounds.top() < 0.16)
                previousTop.insert(line.text);
        std::optional<double> headerBottom;
        for (const Line& line : next.lines)
            if (!line.label && line.bounds.top() < 0.16 && previousTop.contains(line.text))
                headerBottom = std::max(headerBottom.value_or(line.bounds.bottom()), line.bounds.bottom());
        const double top = headerBottom ? *headerBottom + 0.004 : 0.035;
        const double end =
            std::min(next.headings.isEmpty() ? next.footerY : next.headings.first().bounds.top(), next.footerY) - 0.004;
        // Text has to begin above 0.32, though the region itself runs on to `end`. With the first
        // heading at 0.10, both `end` and `limit` are 0.096.
        const double limit = end > 0.32 ? 0.32 : end;
        const bool beginsWithText = std::any_of(next.lines.cbegin(), next.lines.cend(), [&](const Line& line) {
            return !line.label && line.bounds.top() >= top && line.bounds.top() < limit;
        });
        if (!beginsWithText)
            return std::nullopt;
        return location(page, top, end, std::nullopt);
    }

    // Joins the lines whose middle lies in [from, to), the dark pixels of that span and
    // `including`. Judging by the middle puts a line that crosses an edge on one side only.
    // Without ink the text boxes have to do.
    std::optional<ReferenceLocation> location(qint64 page, double from, double to, const std::optional<QRectF>& including)
    {
        const std::optional<PageLayout>& layout = pages_.value(page);
        if (!layout || !(from < to))
            return std::nullopt;
        QRectF bounds;
        for (const Line& line : layout->lines) {
            const double mid = line.bounds.center().y();
            if (mid >= from && mid < to)
                bounds = bounds.united(line.bounds);
        }
        if (const ReferenceInk* ink = inkOf(page, *layout)) {
            // Only rows wholly within the span are read: 0.101 to 0.5 on ink 720 rows high gives
            // rows 73 up to, not including, 360. Rounding outwards could pick up ink of the
            // neighbouring question.
            const int firstRow = int(std::ceil(from * ink->height));
            const int endRow = int(std::floor(to * ink->height));
            if (const std::optional<QRectF> dark = ink->darkBounds(firstRow, endRow))
                bounds = bounds.united(*dark);
        }
        if (including)
            bounds = bounds.united(*including);
        if (bounds.isNull() || bounds.isEmpty())
            return std::nullopt;
        return ReferenceLocation{page, bounds};
    }

    // Rendered once per page and call; a failed rendering is tried again next time.
    const ReferenceInk* inkOf(qint64 page, const PageLayout& layout)
    {
        auto it = inkByPage_.find(page);
        if (it == inkByPage_.end()) {
            std::optional<ReferenceInk> ink = ReferenceInk::render(layout.page, inkMaxDimension);
            if (!ink)
                return nullptr;
            it = inkByPage_.insert(page, std::move(*ink));
        }
        return &*it;
    }

    QList<std::optional<PageLayout>> pages_;
    QMap<qint64, ReferenceInk> inkByPage_;
};

// Entries of `primary` go into the result first, so those without a matching question keep their
// one place. Keys are matched as written, labels in lower case.
QMap<QString, QList<ReferenceLocation>> continueFrom(const pdf::Document& document, const QList<Question>& questions,
                                                     const QMap<QString, ReferenceLocation>& primary)
{
    QSet<QString> requested;
    for (const Question& q : questions)
        requested.insert(q.number.toLower());
    QList<std::optional<PageLayout>> layouts;
    // A page that cannot be read still gets an empty entry, which keeps the list index equal to
    // the page index.
    for (int index = 0; index < document.pageCount(); ++index) {
        const std::optional<pdf::Page> page = document.page(index);
        layouts.append(page ? pageLayout(*page, requested) : std::nullopt);
    }
    Locator locator(std::move(layouts));

    QMap<QString, QList<ReferenceLocation>> result;
    for (auto it = primary.cbegin(); it != primary.cend(); ++it)
        result.insert(it.key(), {it.value()});
    for (const Question& question : questions) {
        const QString& key = question.number;
        const QString label = key.toLower();
        if (const auto start = primary.constFind(key); start != primary.cend()) {
            result.insert(key, locator.sequence(*start, label));
            continue;
        }
        // No first place: a heading printed again on later pages can still tie its pages together.
        QList<std::pair<qint64, const Line*>> headings;
        QSet<qint64> pages;
        for (qint64 page = 0; page < locator.pages().size(); ++page) {
            if (const std::optional<PageLayout>& layout = locator.pages()[page]) {
                for (const Line& line : layout->headings) {
                    if (line.label == label) {
                        headings.append({page, &line});
                        pages.insert(page);
                    }
                }
            }
        }
        // At least two headings are needed, each on its own page; two on one page leave it unclear
        // where the question starts.
        if (headings.size() < 2 || pages.size() != headings.size())
            continue;
        const std::optional<ReferenceLocation> first = locator.section(*headings.first().second, headings.first().first);
        if (!first)
            continue;
        const QList<ReferenceLocation> sequence = locator.sequence(*first, label);
        // "Opgave 5" on pages 2 and 3 is accepted when page 2 runs on to its foot; on pages 2 and
        // 7 it is dropped unless the sequence carries through pages 3 to 6 as well.
        const bool covered = std::all_of(headings.cbegin(), headings.cend(), [&](const auto& heading) {
            return std::any_of(sequence.cbegin(), sequence.cend(), [&](const ReferenceLocation& l) {
                return l.pageIndex == heading.first && l.bounds.intersects(heading.second->bounds);
            });
        });
        if (covered)
            result.insert(key, sequence);
    }
    return result;
}

// The sequences from the primary locations, or from those `findPrimary` finds in the document.
template <class FindPrimary>
QMap<QString, QList<ReferenceLocation>> locate(const QByteArray& data, const QList<Question>& questions,
                                               const std::optional<QMap<QString, ReferenceLocation>>& primary,
                                               const FindPrimary& findPrimary, FunctionRef<bool()> cancelled)
{
    if (questions.isEmpty())
        return {};
    const pdf::Document document = pdf::Document::open(data);
    if (!document.isValid() || document.isLocked())
        return {};
    const QMap<QString, ReferenceLocation> first = primary ? *primary : findPrimary();
    // Asked once, also when the primary locations were given; continueFrom then works through to
    // its end.
    if (cancelled())
        return {};
    return continueFrom(document, questions, first);
}

} // namespace

QMap<QString, QList<ReferenceLocation>> locations(const QByteArray& data, const QList<Question>& questions,
                                                  const std::optional<QMap<QString, ReferenceLocation>>& primary,
                                                  FunctionRef<bool()> cancelled)
{
    return locate(data, questions, primary, [&] { return Recognition::referenceLocations(data, questions, cancelled); },
                  cancelled);
}

QMap<QString, QList<ReferenceLocation>> locations(const QByteArray& data, const QList<Question>& questions,
                                                  const std::optional<QMap<QString, ReferenceLocation>>& primary,
                                                  std::stop_token stop)
{
    return locate(data, questions, primary, [&] { return Recognition::referenceLocations(data, questions, stop); },
                  [&stop] { return stop.stop_requested(); });
}

} // namespace zv::ReferenceContinuations
