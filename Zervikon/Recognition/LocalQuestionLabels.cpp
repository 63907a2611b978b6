// The optical side of the question recognition: the labels a page's recognised text reads as,
// which labels may stand for an expected question, merging of near candidates, the text lines that
// count as work, subpart letters completed from their context, the neighbour text of the prompts,
// and the question starts found from the content of the work.
#include "Zervikon/Recognition/LocalQuestionPrompts.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Zervikon/Model/RecognitionNormalized.h"
#include "Zervikon/QuestionLayout/QuestionColumnLayout.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zv::LocalQuestionRecognition {

namespace {

// Confidences of optical labels.
constexpr double strongLabel = 0.97;
// Must stay below strongLabel: contextualSubparts tells strong labels from weak ones by confidence
// alone.
constexpr double weakLabelCap = 0.91;
constexpr float strongOcr = 0.88f;
constexpr double outsideZoneFactor = 0.83;
// The label zone: right of a split, beside a margin line, or on a plain page.
constexpr double rightZoneTolerance = 0.018;
constexpr double rightZoneWidth = 0.095;
constexpr double marginZoneWidth = 0.024;
constexpr double plainZoneEdge = 0.17;
constexpr double lowestLabel = 0.96;
// Work to the right on the same row.
constexpr double rowTolerance = 0.032;
constexpr double rowMinimumWidth = 0.055;
constexpr double rowReach = 0.065;
// Merging.
constexpr double mergeDown = 0.013;
constexpr double mergeAcross = 0.045;
// Work rows.
constexpr double lowestRow = 0.97;
constexpr double rowMinimumExtent = 0.02;
// Content candidates.
constexpr double contentConfidence = 0.91;
constexpr double groupDown = 0.027;
constexpr double groupLabelAbove = 0.012;
constexpr double groupLabelBelow = 0.003;
constexpr double contentLabelReach = 0.023;
constexpr double contentRepeat = 0.055;

// Compiled once and shared. It matches at the start of the text, in any case, and the closing word
// boundary keeps longer words such as "classes" from counting as a header.
const QRegularExpression& headerWords()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?i)^\s*(naam|name|datum|date|klas|class|cijfer|pagina|page|ex\.\s*nr)\b)"));
    return pattern;
}

// Counts a surrogate pair as one character by leaving out its second half.
qsizetype characterCount(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isLowSurrogate())
            ++n;
    return n;
}

// The longest run of number characters at the start of `text`.
QString leadingDigits(const QString& text)
{
    // "12b" gives "12", and a text that starts with a letter gives an empty string. isNumber also
    // accepts number characters other than 0 to 9.
    qsizetype end = 0;
    while (end < text.size() && text[end].isNumber())
        ++end;
    return text.left(end);
}

bool isLabelTrim(QChar c)
{
    return c.isSpace() || c == u'(' || c == u'[' || c == u'.' || c == u')' || c == u':' || c == u']';
}

// The box text as a bare label: trimmed of brackets and punctuation, without white space.
QString exactForm(const QString& text)
{
    // Trims both ends first, then drops the white space that is left inside: "(3 A)." becomes
    // "3a".
    qsizetype from = 0, to = text.size();
    while (from < to && isLabelTrim(text[from]))
        ++from;
    while (to > from && isLabelTrim(text[to - 1]))
        --to;
    QString out;
    for (qsizetype i = from; i < to; ++i)
        if (!text[i].isSpace())
            out.append(text[i]);
    return out.toLower();
}

// Compares centres, with separate vertical and horizontal limits, both inclusive.
bool near(const QRectF& a, const QRectF& b, double down, double across)
{
    return std::abs(a.center().y() - b.center().y()) <= down && std::abs(a.center().x() - b.center().x()) <= across;
}

} // namespace

// `label` must already be lower case, as only the question is converted here. For question "3a"
// the labels "3a", "3" and "a" pass, while "b" and "3b" do not.
bool allowed(const QString& label, const QList<QString>& questions)
{
    for (const QString& question : questions) {
        const QString q = question.toLower();
        if (label == q)
            return true;
        const QString digits = leadingDigits(q);
        // Without the empty test, a question that has no leading digits would let an empty label
        // through.
        if (!digits.isEmpty() && label == digits)
            return true;
        if (label.size() == 1 && label[0].isLetter() && q.endsWith(label))
            return true;
    }
    return false;
}

// Turns the label boxes of a page into candidates, each with one reading at first. The order of
// the tests matters little to the result, but the final merge is needed because alternative
// readings of one spot arrive as separate boxes.
QList<QuestionCandidate> opticalLabels(const Page& page, const QList<QString>& questions)
{
    QList<QuestionCandidate> found;
    for (const PDFTextBox& box : page.labels) {
        const QRectF& own = box.bounds;
        // `edge` is how far right a box may start and still be in the label zone. With a split at
        // 0.5, a box starting at 0.482 or later gets 0.595. Other boxes are measured from the
        // margin line if there is one, else by the fixed edge.
        double edge = plainZoneEdge;
        if (page.columnSplit && own.left() >= *page.columnSplit - rightZoneTolerance)
            edge = *page.columnSplit + rightZoneWidth;
        else if (page.margin)
            edge = *page.margin + marginZoneWidth;
        const auto strict = StudentQuestionLocations::leadingMarker(box.text, false);
        std::optional<StudentQuestionLocations::Marker> marker = strict;
        // The looser reading is tried only inside the label zone. Elsewhere it could take ordinary
        // text within the work for a label.
        if (!marker && own.left() <= edge)
            marker = StudentQuestionLocations::leadingMarker(box.text, true);
        if (!marker)
            continue;
        const QString label = marker->label;
        if (!allowed(label, questions))
            continue;
        const double mid = own.center().y();
        if (mid < page.bodyTop || mid > lowestLabel)
            continue;
        // Narrows the box to the label itself, so that text behind it in the same box does not
        // shift the position. The whole box is the fallback.
        const QRectF bounds = StudentQuestionLocations::labelAnchor(box, label).value_or(own);
        const bool exact = exactForm(box.text) == label;
        const int lane = QuestionColumnLayout::lane(bounds, page.columnSplit);
        // Looks for writing on the same row and in the same lane that reaches clearly past the
        // label, as an answer beside its number does.
        const bool rowWork = std::any_of(page.answerLines.cbegin(), page.answerLines.cend(), [&](const PDFTextBox& line) {
            const QRectF& r = line.bounds;
            return std::abs(r.center().y() - bounds.center().y()) < rowTolerance && r.width() >= rowMinimumWidth &&
                   r.right() > bounds.right() + rowReach && QuestionColumnLayout::lane(r, page.columnSplit) == lane;
        });
        // Good OCR and a strict marker are both required. Beyond that, either the marker is
        // explicit, or the box holds nothing but the label, starts in the zone of a page with a
        // margin or split, and has work beside it.
        const bool strong =
            box.confidence >= strongOcr && strict &&
            (strict->isExplicit ||
             (exact && own.left() <= edge && (page.margin || page.columnSplit) && rowWork));
        // A weak label read at 0.95 scores 0.91 inside the zone because of the cap, and 0.95 *
        // 0.83 = 0.79 outside it.
        const double confidence =
            strong ? strongLabel : std::min(weakLabelCap, double(box.confidence) * (own.left() > edge ? outsideZoneFactor : 1.0));
        found.append(QuestionCandidate{page.ref, bounds, {label}, confidence, std::nullopt});
    }
    return deduplicated(found);
}

// Merges candidates that lie close together. The most confident one keeps its bounds and
// confidence and collects the readings of the others.
QList<QuestionCandidate> deduplicated(const QList<QuestionCandidate>& candidates)
{
    QList<QuestionCandidate> sorted = candidates;
    // Must come first, since whichever candidate reaches `kept` first sets the bounds. The stable
    // sort lets input order decide between equal confidences.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QuestionCandidate& a, const QuestionCandidate& b) { return a.confidence > b.confidence; });
    QList<QuestionCandidate> kept;
    for (const QuestionCandidate& c : sorted) {
        const auto d = std::find_if(kept.begin(), kept.end(),
                                    [&](const QuestionCandidate& k) { return near(k.bounds, c.bounds, mergeDown, mergeAcross); });
        if (d == kept.end()) {
            kept.append(c);
            continue;
        }
        // Added in order of falling confidence and without duplicates, so the first reading stays
        // the best supported one.
        for (const QString& reading : c.readings)
            if (!d->readings.contains(reading))
                d->readings.append(reading);
        // The survivor's own end has priority. A merged one only fills a gap.
        if (!d->answerEnd)
            d->answerEnd = c.answerEnd;
    }
    return kept;
}

// Shared by answerEnds and contentCandidates, so both agree on what counts as writing. Single
// characters, very narrow boxes and header fields are left out, and the rows come back in order of
// height.
QList<PDFTextBox> workRows(const Page& page)
{
    QList<PDFTextBox> rows;
    for (const PDFTextBox& line : page.answerLines) {
        const double mid = line.bounds.center().y();
        if (mid >= page.bodyTop && mid <= lowestRow && line.bounds.width() >= rowMinimumExtent &&
            characterCount(line.text) > 1 && !headerWords().match(line.text).hasMatch())
            rows.append(line);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const PDFTextBox& a, const PDFTextBox& b) {
        return a.bounds.center().y() < b.bounds.center().y();
    });
    return rows;
}

// Completes a bare letter such as "b" to "3b" once an earlier question of the same number has been
// established. Works on its own copy of `positions` and returns it. `numbers` must be in exam
// order, with the subparts of one number next to each other.
QMap<QString, QuestionCandidate> contextualSubparts(QMap<QString, QuestionCandidate> positions,
                                                    const QList<QString>& numbers,
                                                    const QMap<QString, PageRef>& confirmed,
                                                    const QMap<QString, QRectF>& anchors)
{
    std::optional<QString> base;
    // True once a question with the current leading digits is certain. With 3a read as "3a" and 3b
    // read as "b", the first arms and the second becomes "3b".
    bool armed = false;
    for (const QString& number : numbers) {
        const QString n = number.toLower();
        const QString b = leadingDigits(n);
        // A new leading number starts over, so a certain 3a does not help to complete a letter
        // under 4.
        if (!base || *base != b) {
            armed = false;
            base = b;
        }
        // A confirmed question with an anchor counts as certain, even if this page reading did not
        // find it.
        if (confirmed.contains(number) && anchors.contains(number))
            armed = true;
        const auto it = positions.find(number);
        // A missing or weak label is passed over and leaves the state as it was.
        if (it == positions.end() || it->confidence < strongLabel)
            continue;
        if (it->readings == QList<QString>{n}) {
            armed = true;
        } else if (armed) {
            // Applies only to a number with exactly one character after its digits, and only if
            // that character is the sole reading. Several readings leave the choice open.
            if (n.size() == b.size() + 1 && it->readings == QList<QString>{n.right(1)}) {
                it->readings = {n};
                it->answerEnd.reset();
            }
        } else {
            armed = false;
        }
    }
    return positions;
}

// `rank` is the place of the current page. Questions on that same page, and those whose page is
// unknown or has no rank, are not mentioned.
QString neighboringLabels(qsizetype rank, const QList<QString>& numbers, const QMap<QString, PageRef>& known,
                          const QHash<PageRef, qsizetype>& ranks)
{
    QStringList earlier, later;
    for (const QString& number : numbers) {
        const auto page = known.constFind(number);
        if (page == known.cend())
            continue;
        const auto r = ranks.constFind(*page);
        if (r == ranks.cend())
            continue;
        if (*r < rank)
            earlier.append(number);
        else if (*r > rank)
            later.append(number);
    }
    QStringList parts;
    // Names at most three questions before and three after. The last earlier ones and the first
    // later ones are taken, which are the nearest if `numbers` is in exam order: of 1, 2, 3, 4 the
    // text names 2, 3, 4.
    if (!earlier.isEmpty())
        parts.append(QLatin1String(Prompts::earlierLabels) + earlier.mid(std::max<qsizetype>(0, earlier.size() - 3)).join(u", ") + u'.');
    if (!later.isEmpty())
        parts.append(QLatin1String(Prompts::laterLabels) + later.mid(0, 3).join(u", ") + u'.');
    return parts.join(u' ');
}

// ---- Content candidates

QList<QuestionCandidate> contentCandidates(const Page& page, const QList<QuestionCandidate>& labels,
                                           const QuestionContentEvidence& evidence)
{
    // Proposes starts from what the work says, for pages where labels alone do not settle it. The
    // rows of each lane are offered to the evidence in small groups, and a match becomes a
    // candidate at the first row of its group.
    const QList<PDFTextBox> rows = workRows(page);
    if (rows.isEmpty())
        return {};
    std::optional<double> split = page.columnSplit;
    // The label positions replace a missing split, as answerEnds does with its starts.
    if (!split) {
        QList<QRectF> bounds;
        for (const QuestionCandidate& c : labels)
            bounds.append(c.bounds);
        split = QuestionColumnLayout::split(bounds);
    }
    QList<QuestionCandidate> made;
    for (int lane = 0; lane <= 1; ++lane) {
        QList<PDFTextBox> laneRows;
        for (const PDFTextBox& row : rows)
            if (QuestionColumnLayout::lane(row.bounds, split) == lane)
                laneRows.append(row);
        QList<QRectF> laneLabels;
        for (const QuestionCandidate& c : labels)
            if (QuestionColumnLayout::lane(c.bounds, split) == lane)
                laneLabels.append(c.bounds);
        for (qsizetype i = 0; i < laneRows.size(); ++i) {
            const PDFTextBox& row = laneRows[i];
            const double mid = row.bounds.center().y();
            QList<QString> texts{row.text};
            // A group is this row and at most the next two. Distance is measured from the first
            // row, not from the previous one, so a group cannot creep down the page.
            for (qsizetype j = i + 1; j < laneRows.size() && j <= i + 2; ++j) {
                const double next = laneRows[j].bounds.center().y();
                if (next - mid > groupDown)
                    break;
                // A label between the rows means that the next row starts another answer. With mid
                // 0.300 and the next row at 0.320, a label at 0.318 ends the group, while one at
                // 0.310 still belongs to the first row.
                const bool labelBetween = std::any_of(laneLabels.cbegin(), laneLabels.cend(), [&](const QRectF& l) {
                    const double y = l.center().y();
                    return y > mid + groupLabelAbove && y <= next + groupLabelBelow;
                });
                if (labelBetween)
                    break;
                texts.append(laneRows[j].text);
            }
            const std::optional<QString> question = evidence.supportedQuestion(texts);
            if (!question)
                continue;
            const QString reading = question->toLower();
            // A small box around the start of the row, cut off at the page edge, stands in for a
            // label.
            QRectF bounds = QRectF(row.bounds.left() - 0.014, mid - 0.008, 0.028, 0.016) & QRectF(0, 0, 1, 1);
            const QRectF* nearest = nullptr;
            for (const QRectF& l : laneLabels)
                if (!nearest || std::abs(l.center().y() - mid) < std::abs(nearest->center().y() - mid))
                    nearest = &l;
            // A label on nearly the same height is the better position. Taking its bounds also
            // lets deduplicated merge the two candidates later.
            if (nearest && std::abs(nearest->center().y() - mid) <= contentLabelReach)
                bounds = *nearest;
            // Groups overlap, so one passage can match from several first rows. The topmost match
            // stays, and a repeat within 0.055 in the same lane is dropped.
            const bool repeated = std::any_of(made.cbegin(), made.cend(), [&](const QuestionCandidate& c) {
                return c.readings == QList<QString>{reading} && QuestionColumnLayout::lane(c.bounds, split) == lane &&
                       std::abs(c.bounds.center().y() - bounds.center().y()) < contentRepeat;
            });
            if (repeated)
                continue;
            made.append(QuestionCandidate{page.ref, bounds, {reading}, contentConfidence, std::nullopt});
        }
    }
    return made;
}

namespace {

// Words that could describe any question and so prove nothing about a particular one.
const QSet<QString>& cueStopWords()
{
    static const QSet<QString> words{"work",   "same",   "matching",    "problem",   "question",
                                     "opgave", "formula", "equation",   "answer",    "number",
                                     "calculation", "numbering", "steps", "written", "visible"};
    return words;
}

// Joins all number characters regardless of what stands between them, so "12 + 5" gives "125".
QString numberCharacters(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isNumber())
            digits.append(c);
    return digits;
}

} // namespace

// Tells whether a cue shares enough with the reference texts. Three grounds count: a longer run of
// digits, two content words, or one content word in a cue that also has digits.
bool supportsCue(const QString& cue, const Reference& reference)
{
    const QString c = Recognition::normalized(cue);
    QSet<QString> content;
    // Short words and stop words are dropped, and the set makes a repeated word count once.
    for (const QString& word : c.split(u' ', Qt::SkipEmptyParts))
        if (characterCount(word) >= 3 && !cueStopWords().contains(word))
            content.insert(word);
    const QString cueDigits = numberCharacters(c);
    const QString r = Recognition::normalized(QStringList(reference.texts).join(u' '));
    // Needs at least three digits, since one or two would turn up by chance in many references.
    // Both sides are joined, so a match may span several numbers of the reference.
    if (cueDigits.size() > 2 && numberCharacters(r).contains(cueDigits))
        return true;
    const QStringList referenceWords = r.split(u' ', Qt::SkipEmptyParts);
    // Compares whole words, so a cue word inside a longer reference word is no match.
    const QSet<QString> words(referenceWords.cbegin(), referenceWords.cend());
    qsizetype shared = 0;
    for (const QString& word : content)
        shared += words.contains(word);
    if (shared >= 2)
        return true;
    // A single shared word is weak support and needs at least two number characters in the cue as
    // well.
    return shared == 1 && cueDigits.size() > 1;
}

} // namespace zv::LocalQuestionRecognition
