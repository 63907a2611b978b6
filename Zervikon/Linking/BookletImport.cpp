/*
 * Turns a scanned PDF into a scan with one logical page per sheet side half, for booklets scanned
 * as double-width spreads. The import first obtains a sound page tree, then works out a layout,
 * and only if that layout splits a page does it write a new PDF and record how the logical pages
 * sit on the sheets. The layout is the shared plan: its parts give the page order of the new PDF,
 * and its groups tie those pages back to sheets. Unusable input leaves as a PDFSupportError.
 */
#include "Zervikon/Linking/BookletLayout_p.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfRewrite.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <cmath>

namespace zv::BookletSupport {

namespace {
constexpr double spreadWidth = 2 * pdf::a4Width; // 1190.56
constexpr double spreadHeight = pdf::a4Height;   // 841.89

// The refusal of the scan `name` whose bytes do not open, with its reason: not a PDF at all (no
// "%PDF-" header near the start, as readers look for it), one that needs a password, or a damaged one.
PDFSupportError refusedScan(const QString& name, const QByteArray& data)
{
    using Reason = PDFSupportError::ScanReason;
    if (!data.left(1024).contains("%PDF-"))
        return PDFSupportError::refusedScan(name, Reason::notPDF);
    return PDFSupportError::refusedScan(name, pdf::Document::open(data).isLocked() ? Reason::password : Reason::damaged);
}
} // namespace

// One split page is enough for importScan to rewrite the whole scan, unsplit pages included.
bool Layout::hasHalves() const
{
    return std::any_of(parts.cbegin(), parts.cend(), [](const Part& p) { return p.half.has_value(); });
}

// Width and height may each be off by 6 percent, and the ratio by 3.5 percent. A page of 1250 by
// 800 passes both size tests but has a ratio of 1.56 instead of 1.41 and is refused.
bool isSpread(double width, double height)
{
    // Also rejects a NaN height, and keeps the division below away from zero.
    if (!(height > 0))
        return false;
    const double ratio = spreadWidth / spreadHeight;
    return std::abs(width - spreadWidth) < 0.06 * spreadWidth && std::abs(height - spreadHeight) < 0.06 * spreadHeight &&
           std::abs(width / height - ratio) < 0.035 * ratio;
}

// A group lists logical pages in reading order, so the first and last share the front. Pages 0 to
// 3 give a front of 3 left and 0 right and a back of 1 left and 2 right; a group of two has no
// back.
OverprintSheet sheet(const QList<qint64>& group)
{
    OverprintSheet s;
    if (group.isEmpty())
        return s;
    s.front.leftPageIndex = group.last();
    s.front.rightPageIndex = group.first();
    if (group.size() == 4)
        s.back = OverprintSide{group[1], group[2], std::nullopt, std::nullopt};
    return s;
}

namespace detail {

Layout layout(const pdf::PdfPageEditor& document, const std::function<bool(qint64, qint64)>& canPair)
{
    const qint64 count = document.pageCount();
    QList<bool> spread(count, false);
    // A page without a frame stays marked as no spread and is passed on whole.
    for (qint64 i = 0; i < count; ++i)
        if (const auto frame = document.frame(i))
            spread[i] = isSpread(frame->shownWidth(), frame->shownHeight());

    Layout out;
    auto appendGroup = [&](std::initializer_list<Part> parts) {
        QList<qint64> group;
        for (const Part& p : parts) {
            // The index is taken before the part is appended, so it is the position that part
            // gets.
            group.append(out.parts.size());
            out.parts.append(p);
        }
        out.groups.append(group);
    };
    // Neighbouring spreads are paired greedily from the front. Three spreads in a row become one
    // group of four pages and one of two; an ordinary page in between prevents pairing across it.
    for (qint64 i = 0; i < count;) {
        if (!spread[i]) {
            out.parts.append(Part{i, std::nullopt});
            i += 1;
        } else if (i + 1 < count && spread[i + 1] && canPair(i, i + 1)) {
            // Front i and back i+1 of one folded sheet, in reading order.
            appendGroup({Part{i, 1}, Part{i + 1, 0}, Part{i + 1, 1}, Part{i, 0}});
            i += 2;
        } else {
            appendGroup({Part{i, 1}, Part{i, 0}});
            i += 1;
        }
    }
    // The reverse lookup from source page to logical pages: for spreads 0 and 1 paired as one
    // sheet, source 0 maps to 0 and 3, and source 1 to 1 and 2.
    for (qint64 k = 0; k < out.parts.size(); ++k)
        out.destinations[out.parts[k].sourceIndex].append(k);
    return out;
}

// The order of the parts is the page order of the result, so the indices in the layout's groups
// are valid for these bytes.
QByteArray render(const pdf::PdfPageEditor& document, const Layout& layout)
{
    QList<pdf::PagePart> parts;
    parts.reserve(layout.parts.size());
    for (const Part& p : layout.parts)
        parts.append(pdf::PagePart{p.sourceIndex, p.half});
    try {
        return document.writeParts(parts);
    } catch (const pdf::PdfError& e) {
        throw PDFSupportError::from(e);
    }
}

QList<OverprintSheet> overprintSheets(const Layout& layout, const pdf::PdfPageEditor& document)
{
    auto sourceOf = [&](OverprintSide& side) {
        const qint64 logical = side.leftPageIndex;
        if (logical < 0 || logical >= layout.parts.size())
            return;
        // Both halves of a side come from the same source page, so looking up the left one is
        // enough.
        if (const auto frame = document.frame(layout.parts[logical].sourceIndex)) {
            side.sourceCropBox = frame->cropBox;
            side.sourceRotation = frame->rotation;
        }
    };
    QList<OverprintSheet> sheets;
    for (const QList<qint64>& group : layout.groups) {
        OverprintSheet s = sheet(group);
        sourceOf(s.front);
        if (s.back)
            sourceOf(*s.back);
        sheets.append(s);
    }
    return sheets;
}

} // namespace detail

ScanFile importScan(const QString& name, const QByteArray& input)
{
    // Decided once, here: every later operation sees a scan whose pages qpdf and Poppler read alike.
    const std::optional<QByteArray> data = pdf::withSoundPageTree(input);
    // The reason for the refusal is sought in the bytes as given, since there is no repaired
    // version to look at.
    if (!data)
        throw refusedScan(name, input);
    const auto document = pdf::PdfPageEditor::open(*data);
    if (!document || document->pageCount() == 0)
        throw PDFSupportError::refusedScan(name, PDFSupportError::ScanReason::damaged);
    const Layout layout = detail::layout(*document, [](qint64, qint64) { return true; });

    ScanFile scan;
    scan.id = QUuid::createUuid();
    scan.name = name;
    if (layout.hasHalves()) {
        QByteArray logical = detail::render(*document, layout);
        scan.overprintSheets = detail::overprintSheets(layout, *document);
        scan.bookletPageGroups = layout.groups;
        scan.setData(std::move(logical));
    } else {
        // Even an unsplit scan stores the bytes with the sound page tree, not the input.
        scan.setData(*data);
    }
    return scan;
}

// Uses the same pairing rule as importScan, so the same bytes give the same page order. It has no
// scan name to report, hence the general error.
QList<Part> logicalPageMapping(const QByteArray& data)
{
    const auto document = pdf::PdfPageEditor::open(data);
    if (!document || document->pageCount() == 0)
        throw PDFSupportError::invalidPDF();
    return detail::layout(*document, [](qint64, qint64) { return true; }).parts;
}

} // namespace zv::BookletSupport
