// The margin labels of a scan page: the margin beside the printed margin line cut out, its printed
// rules and lines taken out, the remaining ink gathered into pieces, and each piece read on its own
// against the labels the questions allow.
#include "Zervikon/Recognition/LocalQuestionMarginLabels_p.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Zervikon/PDF/PDFSupport.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <numeric>
#include <vector>

namespace zv::LocalQuestionRecognition {

namespace {

// Grey levels below the paper's: printed rules are light grey, writing is darker.
constexpr int lineContrast = 25;
constexpr int inkContrast = 80;
// Runs of line pixels at least this long (in fractions of the page's width and height) are printed.
constexpr double ruleRun = 0.028;
constexpr double lineRun = 0.035;
constexpr int fringe = 2;
// Pieces of ink closer than these (fractions of the page height) belong to one label.
constexpr double joinDown = 0.004;
constexpr double joinAcross = 0.02;
// A piece holds writing when it is this tall (fractions of the page height) and has this much ink.
constexpr double lowestPiece = 0.008;
constexpr double tallestPiece = 0.06;
constexpr double narrowestPiece = 0.002;
constexpr int leastInk = 24;
constexpr int speck = 3;
// A ring round a label: a piece whose box is this many times the box of the pieces it holds.
constexpr qint64 ringArea = 2;
constexpr double ringCentring = 0.3; // twice the offset of the centres, in ring widths

// The grey level most of the cut shows: the paper.
int paperLevel(const QImage& grey)
{
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[row[x]];
    }
    const qint64 half = qint64(grey.width()) * grey.height() / 2;
    qint64 seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[size_t(v)];
        if (seen >= half)
            return v;
    }
    return 255;
}

struct Box {
    int left, top, right, bottom; // inclusive
    int ink;
};

// Connected pieces of `ink` (8-neighbourhood), each with its box and pixel count; `label` receives
// the piece of every ink pixel (-1 elsewhere).
QList<Box> components(const std::vector<char>& ink, int width, int height, std::vector<int>& label)
{
    label.assign(ink.size(), -1);
    QList<Box> boxes;
    std::vector<int> stack;
    for (int start = 0; start < int(ink.size()); ++start) {
        if (!ink[size_t(start)] || label[size_t(start)] >= 0)
            continue;
        const int id = int(boxes.size());
        Box box{start % width, start / width, start % width, start / width, 0};
        stack.assign(1, start);
        label[size_t(start)] = id;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % width, y = at / width;
            ++box.ink;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const int n = ny * width + nx;
                    if (ink[size_t(n)] && label[size_t(n)] < 0) {
                        label[size_t(n)] = id;
                        stack.push_back(n);
                    }
                }
        }
        boxes.append(box);
    }
    return boxes;
}

} // namespace

MarginInk marginInk(const QImage& fullRender, const QRectF& zone)
{
    MarginInk result;
    const auto cut = crop(fullRender, zone);
    if (!cut)
        return result;
    QImage grey = cut->image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return result;
    result.bounds = cut->bounds;
    const int width = grey.width(), height = grey.height();
    const int paper = paperLevel(grey);
    const int lineLevel = paper - lineContrast, inkLevel = paper - inkContrast;

    // Printed rules: long horizontal runs of line pixels; printed lines and streaks: long vertical runs.
    std::vector<char> printed(size_t(width) * size_t(height), 0);
    const int rule = std::max(8, int(std::lround(ruleRun * fullRender.width())));
    const int line = std::max(8, int(std::lround(lineRun * fullRender.height())));
    for (int y = 0; y < height; ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < width;) {
            if (row[x] >= lineLevel) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width && row[end] < lineLevel)
                ++end;
            if (end - x >= rule)
                std::fill(printed.begin() + qsizetype(y) * width + x, printed.begin() + qsizetype(y) * width + end, 1);
            x = end;
        }
    }
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height;) {
            if (grey.constScanLine(y)[x] >= lineLevel) {
                ++y;
                continue;
            }
            int end = y;
            while (end < height && grey.constScanLine(end)[x] < lineLevel)
                ++end;
            if (end - y >= line)
                for (int k = y; k < end; ++k)
                    printed[size_t(k) * size_t(width) + size_t(x)] = 1;
            y = end;
        }
    }
    // The printed pixels take the paper's grey, and so do their light fringes up to two pixels away.
    std::vector<char> ink(printed.size(), 0);
    const auto printedNear = [&](int x, int y) {
        for (int dy = -fringe; dy <= fringe; ++dy)
            for (int dx = -fringe; dx <= fringe; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height && printed[size_t(ny) * size_t(width) + size_t(nx)])
                    return true;
            }
        return false;
    };
    for (int y = 0; y < height; ++y) {
        uchar* row = grey.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            if (printed[at] || (row[x] >= inkLevel && row[x] < paper && printedNear(x, y)))
                row[x] = uchar(paper);
            else
                ink[at] = row[x] < inkLevel;
        }
    }

    // Ink pieces joined into pieces of writing. A ring drawn round a label is taken out: a piece
    // whose box holds the other pieces of the label well inside.
    std::vector<int> owner;
    QList<Box> found = components(ink, width, height, owner);
    std::vector<char> ring(size_t(found.size()), 0);
    for (qsizetype r = 0; r < found.size(); ++r) {
        const Box& outer = found[r];
        if (outer.ink < leastInk)
            continue;
        Box inner{width, height, -1, -1, 0};
        for (qsizetype i = 0; i < found.size(); ++i) {
            const Box& b = found[i];
            if (i == r || b.ink < speck || b.left <= outer.left || b.right >= outer.right || b.top <= outer.top ||
                b.bottom >= outer.bottom)
                continue;
            inner = Box{std::min(inner.left, b.left), std::min(inner.top, b.top), std::max(inner.right, b.right),
                        std::max(inner.bottom, b.bottom), inner.ink + b.ink};
        }
        const auto area = [](const Box& b) { return qint64(b.right - b.left + 1) * (b.bottom - b.top + 1); };
        // The label sits in the ring's middle; a ring that took in part of the label leaves the rest
        // off centre, and stays.
        const int centre = outer.left + outer.right, held = inner.left + inner.right;
        if (inner.ink >= leastInk && area(outer) >= ringArea * area(inner) &&
            std::abs(centre - held) <= ringCentring * (outer.right - outer.left + 1))
            ring[size_t(r)] = 1;
    }
    for (size_t at = 0; at < owner.size(); ++at)
        if (owner[at] >= 0 && ring[size_t(owner[at])])
            grey.scanLine(int(at / size_t(width)))[at % size_t(width)] = uchar(paper);
    QList<Box> boxes;
    for (qsizetype i = 0; i < found.size(); ++i)
        if (!ring[size_t(i)] && found[i].ink >= speck)
            boxes.append(found[i]);
    const int down = int(std::lround(joinDown * fullRender.height()));
    const int across = int(std::lround(joinAcross * fullRender.width()));
    for (bool merged = true; merged;) {
        merged = false;
        for (qsizetype i = 0; i < boxes.size() && !merged; ++i)
            for (qsizetype j = i + 1; j < boxes.size() && !merged; ++j) {
                Box& a = boxes[i];
                const Box& b = boxes[j];
                const bool rows = b.top <= a.bottom + down && a.top <= b.bottom + down;
                const bool columns = b.left <= a.right + across && a.left <= b.right + across;
                if (!rows || !columns)
                    continue;
                a = Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                        std::max(a.bottom, b.bottom), a.ink + b.ink};
                boxes.removeAt(j);
                merged = true;
            }
    }
    result.image = grey;
    const int lowest = int(std::lround(lowestPiece * fullRender.height()));
    const int tallest = int(std::lround(tallestPiece * fullRender.height()));
    const int narrowest = int(std::lround(narrowestPiece * fullRender.width()));
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.top < b.top; });
    for (const Box& b : boxes) {
        const int h = b.bottom - b.top + 1;
        if (h >= lowest && h <= tallest && b.right - b.left + 1 >= narrowest && b.ink >= leastInk)
            result.pieces.append(QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom)));
    }
    return result;
}

namespace {

// The readings of a piece: the piece drawn at a few heights, each read in a few layouts.
struct Look {
    int height;
    ocr::TextRequest::Layout layout;
};
constexpr std::array looks{Look{48, ocr::TextRequest::Layout::line}, Look{48, ocr::TextRequest::Layout::word},
                           Look{48, ocr::TextRequest::Layout::rawLine},    Look{64, ocr::TextRequest::Layout::line},
                           Look{64, ocr::TextRequest::Layout::word}, Look{36, ocr::TextRequest::Layout::line}};
constexpr int piecePadding = 6;
// A reading must span this share of the piece's ink: a label read from part of it does not count.
constexpr double leastSpan = 0.6;
// Punctuation a label may carry ("2a)", "(3", "4b:", "5.").
const QString labelPunctuation = QStringLiteral("().:");
constexpr double labelDpi = 300;
// The lead of the best reading over the runner-up (mean confidence over the looks) that makes it sure.
constexpr double sureMargin = 0.3;
// A look that reads only the number or only the letter of a label counts this much of its confidence.
constexpr double partCredit = 0.5;
// Readings within this mean confidence of the best are offered together, below a sure reading.
constexpr double alternativeSpread = 0.12;
constexpr double sharedCap = 0.87;
// Readings offered together are placed by the order of the labels around them: a smaller lead serves.
constexpr double sureSetMargin = 0.18;
// A piece read as no label is offered as every label with the least confidence by which the
// question alignment places a label.
constexpr double unreadConfidence = 0.5;
// The slants tried to set a piece's writing upright (x shift per pixel down), on ink below this grey.
constexpr std::array slants{-0.5, -0.4, -0.3, -0.2, -0.1, 0.0, 0.1, 0.2, 0.3, 0.4, 0.5};
constexpr int uprightInk = 128;

// `cut` with its writing set upright: the slant (of those tried) under which the ink's columns are
// most sharply bunched is sheared away.
QImage upright(const QImage& cut, int inkLevel)
{
    const int w = cut.width(), h = cut.height();
    QList<QPoint> ink;
    for (int y = 0; y < h; ++y) {
        const uchar* row = cut.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (row[x] < inkLevel)
                ink.append({x, y});
    }
    if (ink.size() < leastInk)
        return cut;
    const double middle = (h - 1) / 2.0;
    double bestSlant = 0;
    qint64 bestScore = -1;
    std::vector<int> columns;
    for (const double slant : slants) {
        columns.assign(size_t(w + h), 0);
        for (const QPoint& p : ink)
            ++columns[size_t(std::clamp(int(std::lround(p.x() + slant * (p.y() - middle))) + h / 2, 0, w + h - 1))];
        qint64 score = 0;
        for (const int c : columns)
            score += qint64(c) * c;
        if (score > bestScore || (score == bestScore && std::abs(slant) < std::abs(bestSlant))) {
            bestScore = score;
            bestSlant = slant;
        }
    }
    if (bestSlant == 0)
        return cut;
    const int extra = int(std::ceil(std::abs(bestSlant) * h / 2.0)) + 1;
    QImage out(w + 2 * extra, h, QImage::Format_Grayscale8);
    out.fill(255);
    for (int y = 0; y < h; ++y) {
        const uchar* from = cut.constScanLine(y);
        uchar* to = out.scanLine(y);
        const double shift = bestSlant * (y - middle) + extra;
        for (int x = 0; x < out.width(); ++x) {
            // Each output pixel from the input pixel it was moved from, linearly between two.
            const double source = x - shift;
            const int left = int(std::floor(source));
            const double t = source - left;
            const auto at = [&](int i) { return i >= 0 && i < w ? double(from[i]) : 255.0; };
            to[x] = uchar(std::lround(at(left) * (1 - t) + at(left + 1) * t));
        }
    }
    return out;
}

// The piece of `grey` under `rect` set upright at `height` pixels, the paper white and the ink
// stretched to black, on a white border; `inkLeft` and `inkRight` receive the ink's columns in the
// result.
QImage pieceImage(const QImage& grey, const QRect& rect, int height, int& inkLeft, int& inkRight)
{
    const QRect area = rect.adjusted(-piecePadding, -piecePadding, piecePadding, piecePadding) & grey.rect();
    QImage cut = grey.copy(area);
    if (cut.format() != QImage::Format_Grayscale8)
        cut = cut.convertToFormat(QImage::Format_Grayscale8);
    const int paper = paperLevel(cut);
    const int white = std::max(1, paper - 25);
    for (int y = 0; y < cut.height(); ++y) {
        uchar* row = cut.scanLine(y);
        for (int x = 0; x < cut.width(); ++x) {
            const double t = double(row[x]) / white;
            row[x] = row[x] >= white ? 255 : uchar(std::clamp(t * t * 255.0, 0.0, 255.0));
        }
    }
    cut = upright(cut, uprightInk);
    const double scale = double(height) / cut.height();
    const int width = std::max(1, int(std::lround(cut.width() * scale)));
    QImage big = cut.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (big.format() != QImage::Format_Grayscale8)
        big = big.convertToFormat(QImage::Format_Grayscale8);
    const int border = height / 3;
    QImage framed(big.width() + 2 * border, big.height() + 2 * border, QImage::Format_Grayscale8);
    framed.fill(255);
    inkLeft = framed.width();
    inkRight = 0;
    for (int y = 0; y < big.height(); ++y) {
        const uchar* row = big.constScanLine(y);
        std::memcpy(framed.scanLine(y + border) + border, row, size_t(big.width()));
        for (int x = 0; x < big.width(); ++x)
            if (row[x] < 128) {
                inkLeft = std::min(inkLeft, border + x);
                inkRight = std::max(inkRight, border + x + 1);
            }
    }
    if (inkRight <= inkLeft) {
        inkLeft = border;
        inkRight = border + big.width();
    }
    const int dotsPerMeter = int(std::lround(labelDpi / 0.0254));
    framed.setDotsPerMeterX(dotsPerMeter);
    framed.setDotsPerMeterY(dotsPerMeter);
    return framed;
}

// A one written as a plain stroke reads as one of these.
const QString strokesOfOne = QStringLiteral("lI|/\\");

bool takesStrokes(const QString& label)
{
    return label.contains(u'1') && !label.contains(u'l') && !label.contains(u'i');
}

// The characters a reading of `label` may hold: its own in both cases, the strokes a one may be
// written as, and the punctuation.
QString labelCharacters(const QString& label)
{
    QString characters;
    for (const QChar c : label + label.toUpper() + (takesStrokes(label) ? strokesOfOne : QString()) + labelPunctuation)
        if (!characters.contains(c))
            characters.append(c);
    return characters;
}

// A reading of `label` as a bare label: punctuation and white space dropped, strokes taken for
// ones, lower case.
QString bareLabel(const QString& text, const QString& label)
{
    const bool strokes = takesStrokes(label);
    QString out;
    for (const QChar c : text) {
        if (c.isSpace() || labelPunctuation.contains(c))
            continue;
        out.append(strokes && strokesOfOne.contains(c) ? u'1' : c.toLower());
    }
    return out;
}

// `read` is the number or the letter of `label` alone ("2" or "a" of "2a").
bool partOf(const QString& read, const QString& label)
{
    qsizetype digits = 0;
    while (digits < label.size() && label[digits].isNumber())
        ++digits;
    if (digits == 0 || digits == label.size() || read.isEmpty())
        return false;
    return read == label.left(digits) || read == label.mid(digits);
}

// The texts a piece may read as: the questions' labels. A bare number or letter is left to the
// page's own reading: read into part of a piece it would pass for the whole.
QList<QString> pieceLabels(const QList<QString>& questions)
{
    QList<QString> labels;
    for (const QString& q : questions) {
        const QString l = q.toLower().remove(QRegularExpression(QStringLiteral("\\s")));
        if (!l.isEmpty() && !labels.contains(l))
            labels.append(l);
    }
    return labels;
}

} // namespace

namespace {

// One reading of `image` in `layout` holding only `characters`: its text, its confidence and the
// span across the image it covers (fractions of its width); none when nothing reads.
struct Reading {
    QString text;
    double confidence = 0, left = 0, right = 0;
};
std::optional<Reading> readOnce(const QImage& image, const QString& characters, ocr::TextRequest::Layout layout,
                                const std::stop_token& stop)
{
    QList<ocr::TextObservation> lines;
    try {
        lines = PDFSupport::recognizeTextCancellable(
            image,
            [&](ocr::TextRequest& request) {
                request.recognitionLanguages = {QStringLiteral("en")};
                request.usesLanguageCorrection = false;
                request.layout = layout;
                request.allowedCharacters = characters;
            },
            stop);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throwIfCancelled(stop);
        return std::nullopt;
    }
    Reading reading{QString(), 1, 1, 0};
    for (const ocr::TextObservation& line : lines) {
        if (line.candidates.isEmpty())
            continue;
        reading.text += line.candidates.first().string;
        reading.confidence = std::min(reading.confidence, double(line.candidates.first().confidence));
        reading.left = std::min(reading.left, line.boundingBox.left());
        reading.right = std::max(reading.right, line.boundingBox.right());
    }
    if (reading.text.isEmpty() || reading.confidence <= 0)
        return std::nullopt;
    return reading;
}

} // namespace

QList<PDFTextBox> readMarginPiece(const MarginInk& ink, const QRect& piece, const QList<QString>& questions,
                                  std::stop_token stop)
{
    if (ink.image.isNull() || piece.isEmpty() || !ink.image.rect().contains(piece))
        return {};
    struct View {
        QImage image;
        int inkLeft = 0, inkRight = 0;
    };
    std::array<View, looks.size()> views;
    for (size_t k = 0; k < looks.size(); ++k)
        views[k].image = pieceImage(ink.image, piece, looks[k].height, views[k].inkLeft, views[k].inkRight);

    struct Score {
        QString label;
        double sum = 0;
    };
    QList<Score> scores;
    // The piece read as each label in turn.
    for (const QString& label : pieceLabels(questions)) {
        const QString characters = labelCharacters(label);
        Score score{label, 0};
        for (size_t k = 0; k < looks.size(); ++k) {
            const View& view = views[k];
            const std::optional<Reading> reading = readOnce(view.image, characters, looks[k].layout, stop);
            if (!reading)
                continue;
            const QString read = bareLabel(reading->text, label);
            const double credit = read == label ? 1 : partOf(read, label) ? partCredit : 0;
            if (credit == 0)
                continue;
            const double width = view.image.width();
            const double inkWidth = std::max(1, view.inkRight - view.inkLeft);
            const double span = std::min(reading->right * width, double(view.inkRight)) -
                                std::max(reading->left * width, double(view.inkLeft));
            if (span < leastSpan * inkWidth)
                continue;
            score.sum += credit * reading->confidence;
        }
        if (score.sum > 0)
            scores.append(score);
    }
    const double n = double(looks.size());
    std::stable_sort(scores.begin(), scores.end(), [](const Score& a, const Score& b) { return a.sum > b.sum; });
    QList<PDFTextBox> boxes;
    const QRectF bounds(ink.bounds.left() + double(piece.left()) / ink.image.width() * ink.bounds.width(),
                        ink.bounds.top() + double(piece.top()) / ink.image.height() * ink.bounds.height(),
                        double(piece.width()) / ink.image.width() * ink.bounds.width(),
                        double(piece.height()) / ink.image.height() * ink.bounds.height());
    // The readings that score nearly as well as the best are offered together, each with its lead
    // over the best reading outside them: a mean over the looks, as a share of the lead that makes a
    // reading sure. A reading is sure only alone; readings offered together are left to the order
    // of the labels around them, which needs a smaller lead.
    qsizetype together = 0;
    while (together < scores.size() && scores[together].sum >= scores[0].sum - alternativeSpread * n)
        ++together;
    const double outside = together < scores.size() ? scores[together].sum : 0;
    for (qsizetype i = 0; i < together; ++i) {
        const double lead = (scores[i].sum - outside) / n / (together > 1 ? sureSetMargin : sureMargin);
        double confidence = std::clamp(lead, 0.0, 1.0);
        if (together > 1)
            confidence = std::min(confidence, sharedCap);
        boxes.append({scores[i].label, float(confidence), bounds});
    }
    // A piece that reads as no label, or too weakly to be placed by its reading, still holds a
    // label: it is offered as every label (what it read first), for the order of the labels read
    // around it to place.
    if (boxes.isEmpty() || boxes.first().confidence < unreadConfidence) {
        QList<PDFTextBox> any;
        for (const PDFTextBox& b : boxes)
            any.append({b.text, float(unreadConfidence), bounds});
        for (const QString& label : pieceLabels(questions))
            if (std::none_of(boxes.cbegin(), boxes.cend(), [&](const PDFTextBox& b) { return b.text == label; }))
                any.append({label, float(unreadConfidence), bounds});
        return any;
    }
    return boxes;
}

} // namespace zv::LocalQuestionRecognition
