// Rebuilding a preview PDF from the scans embedded in the project JSON: the bounded read, the
// nesting scan, the few fields decoded under the limits, the fit of A3 sheets and the output.
#include "preview-extension/LegacyProjectPreview.h"

#include "preview-extension/LegacyProjectPreview_p.h"

#include <QSet>

#include <simdjson.h>

#include <cmath>
#include <cstring>

namespace zv::quicklook::LegacyProjectPreview {

namespace {

namespace od = simdjson::ondemand;

[[noreturn]] void refuse(Invalid kind) { throw InvalidError(kind); }

[[noreturn]] void undecodable(const char* what) { throw DecodeError(what); }

// A3 landscape, and its halves.
constexpr double sheetWidth = 1190.56;
constexpr double sheetHeight = 841.89;
// Two halves make up the sheet's width exactly: 2 * 595.28 = 1190.56.
constexpr double halfWidth = 595.28;
// One over the square root of two: the proportion of A-series paper.
constexpr double aSeriesProportion = 0.7071067811865475;

// The fields of a scan that a rebuild reads.
struct SourceScan {
    QByteArray data;
    QSet<qint64> removed;
    // Empty when the scan has no sheets or they cannot be read; both lead to plain page order.
    std::optional<QList<Sheet>> sheets;
};

// ---- Decoding under the limits.

// The member's value; nothing when the member is absent.
std::optional<od::value> member(od::object& object, std::string_view key)
{
    od::value value;
    // The unordered lookup finds members whatever their order in the file. An absent member is
    // told apart from a read error, so each caller decides whether it was required.
    const simdjson::error_code error = object.find_field_unordered(key).get(value);
    if (error == simdjson::NO_SUCH_FIELD)
        return std::nullopt;
    if (error)
        undecodable("a member cannot be read");
    return value;
}

bool isNull(od::value& value)
{
    bool null = false;
    if (value.is_null().get(null))
        undecodable("a value cannot be read");
    return null;
}

// The array's elements, refused beyond `maximum` (counted before any element is read).
size_t boundedCount(od::array& array, qint64 maximum)
{
    size_t count = 0;
    // Counting leaves the array at its start, so it can still be iterated afterwards.
    if (array.count_elements().get(count))
        undecodable("an array cannot be read");
    if (qint64(count) > maximum)
        refuse(Invalid::resourceLimit);
    return count;
}

// Takes the text from the JSON buffer in place where it can, bounds its length before allocating,
// and decodes it into a buffer of the largest size it can need.
QByteArray scanData(od::value& value, const Limits& limits)
{
    od::json_type type;
    if (value.type().get(type) || type != od::json_type::string)
        undecodable("the scan data is not a string");
    const std::string_view raw = value.raw_json_token();
    // The token runs from its opening quote to its closing quote and any spaces after it.
    std::string_view text = raw.substr(1, raw.find_last_of('"') - 1);
    // Only a string with a backslash, such as an escaped slash, is unescaped by the parser.
    // Without one, the raw text already is the value.
    if (text.find('\\') != std::string_view::npos && value.get_string().get(text))
        undecodable("the scan data is not a valid string");
    // The longest Base64 text for the allowed bytes, counting whole groups of four: a limit of 4
    // bytes allows 4 * ((4 + 2) / 3) = 8 characters. Longer text is refused before memory is taken
    // for it.
    if (qint64(text.size()) > 4 * ((limits.maximumScanBytes + 2) / 3))
        refuse(Invalid::resourceLimit);
    QByteArray data(qsizetype(text.size() / 4 * 3), Qt::Uninitialized);
    const std::optional<qsizetype> length = Internal::decodeBase64(text.data(), qsizetype(text.size()), data.data());
    // Rounding up to whole groups lets slightly too much through, as those 8 characters can hold 6
    // bytes, so the real length is checked again. Text that does not decode is refused with the
    // same kind.
    if (!length || *length > limits.maximumScanBytes)
        refuse(Invalid::resourceLimit);
    data.truncate(*length);
    return data;
}

QSet<qint64> removedIndices(od::object& scan, const Limits& limits)
{
    std::optional<od::value> value = member(scan, "removedPageIndices");
    QSet<qint64> removed;
    // An absent member and a null one both mean that no page was removed.
    if (!value || isNull(*value))
        return removed;
    od::array array;
    if (value->get_array().get(array))
        undecodable("the removed pages are not an array");
    boundedCount(array, limits.maximumPages);
    qint64 decoded = 0;
    for (auto element : array) {
        // Guards the loop itself, independently of the count taken above.
        if (decoded == limits.maximumPages)
            refuse(Invalid::resourceLimit);
        int64_t index = 0;
        if (element.get_int64().get(index))
            undecodable("a removed page is not an integer");
        // Duplicates merge in the set but still count in `decoded`. Whether an index exists in the
        // scan is checked in `rebuild`, once the page count is known.
        removed.insert(index);
        ++decoded;
    }
    return removed;
}

// A sheet that does not read as one is no sheet: the caller drops the scan's sheets.
std::optional<Side> side(od::value& value)
{
    od::object object;
    int64_t left = 0, right = 0;
    // Each number is read straight after its lookup, since the parser moves forward through the
    // text and a value should be used before the next one is sought.
    if (value.get_object().get(object) || object.find_field_unordered("leftPageIndex").get_int64().get(left) ||
        object.find_field_unordered("rightPageIndex").get_int64().get(right))
        return std::nullopt;
    return Side{left, right};
}

std::optional<Sheet> sheet(od::value& value)
{
    od::object object;
    od::value front;
    if (value.get_object().get(object) || object.find_field_unordered("front").get(front))
        return std::nullopt;
    // The front is decoded before the back is looked up, for the same forward-only reason.
    const std::optional<Side> frontSide = side(front);
    if (!frontSide)
        return std::nullopt;
    Sheet result{*frontSide, std::nullopt};
    od::value back;
    // A back that is absent or null makes a one-sided sheet. A back of another type, or one
    // without both numbers, spoils the whole sheet.
    const simdjson::error_code error = object.find_field_unordered("back").get(back);
    if (error == simdjson::NO_SUCH_FIELD)
        return result;
    od::json_type type;
    if (error || back.type().get(type))
        return std::nullopt;
    if (type == od::json_type::null)
        return result;
    result.back = side(back);
    if (!result.back)
        return std::nullopt;
    return result;
}

// Only resourceLimit leaves this member; any other failure gives no sheets.
std::optional<QList<Sheet>> overprintSheets(od::object& scan, const Limits& limits)
{
    od::value value;
    od::json_type type;
    // Absent, null and wrongly typed sheets all end here without an error, as the scan can still
    // be shown page by page.
    if (scan.find_field_unordered("overprintSheets").get(value) || value.type().get(type) ||
        type != od::json_type::array)
        return std::nullopt;
    od::array array;
    size_t count = 0;
    if (value.get_array().get(array) || array.count_elements().get(count))
        return std::nullopt;
    // Too many sheets is a breach of the limits and not just unusable data, so it is thrown.
    if (qint64(count) > limits.maximumPages)
        refuse(Invalid::resourceLimit);
    QList<Sheet> sheets;
    for (auto element : array) {
        if (sheets.size() == limits.maximumPages)
            refuse(Invalid::resourceLimit);
        od::value item;
        if (element.get(item))
            return std::nullopt;
        std::optional<Sheet> decoded = sheet(item);
        // One bad sheet drops them all: validSides needs every page of the scan placed, which a
        // partial list could not do.
        if (!decoded)
            return std::nullopt;
        sheets.append(*decoded);
    }
    return sheets;
}

SourceScan sourceScan(od::value& value, const Limits& limits)
{
    od::object object;
    if (value.get_object().get(object))
        undecodable("a scan is not an object");
    SourceScan scan;
    std::optional<od::value> data = member(object, "data");
    if (!data)
        undecodable("a scan has no data");
    // Data, removed pages and sheets are each decoded completely before the next member is sought.
    scan.data = scanData(*data, limits);
    scan.removed = removedIndices(object, limits);
    scan.sheets = overprintSheets(object, limits);
    return scan;
}

QList<SourceScan> sourceProject(const Internal::ProjectBytes& json, const Limits& limits)
{
    // Declared before `document`, which works on the parser's buffers and must not outlive it.
    od::parser parser;
    od::document document;
    // The parser gets the text length and the full buffer size separately; the difference is the
    // padding it may read into.
    if (parser.iterate(json.buffer.constData(), size_t(json.length), size_t(json.buffer.size())).get(document))
        undecodable("the project is not JSON");
    od::object root;
    od::array array;
    if (document.get_object().get(root))
        undecodable("the project is not an object");
    std::optional<od::value> scans = member(root, "scans");
    if (!scans || scans->get_array().get(array))
        undecodable("the project has no scans");
    boundedCount(array, limits.maximumScans);
    QList<SourceScan> result;
    for (auto element : array) {
        // Checked before the next scan is decoded, so no scan beyond the limit costs memory.
        if (result.size() == limits.maximumScans)
            refuse(Invalid::resourceLimit);
        od::value value;
        if (element.get(value))
            undecodable("a scan cannot be read");
        result.append(sourceScan(value, limits));
    }
    return result;
}

} // namespace

// ---- The nesting scan.

void checkNesting(QByteArrayView data, qint64 maximum)
{
    // Looks only at quotes and brackets, in one pass without recursion, so deep nesting costs no
    // stack here. Brackets inside strings do not count.
    const char* at = data.data();
    const char* const end = at + data.size();
    qint64 depth = 0;
    while (at < end) {
        switch (*at++) {
        case '"':
            // The string ends at the first quote after an even run of backslashes (each escapes
            // the byte after it). Strings are most of the bytes, so they are searched, not walked.
            for (;;) {
                // A string left open at the end of the data finds no quote here, also when no
                // bytes remain, and is corrupt.
                const char* quote = static_cast<const char*>(std::memchr(at, '"', size_t(end - at)));
                if (!quote)
                    refuse(Invalid::corruptProject);
                const char* run = quote;
                // Stops at the start of the part being searched, so the count never runs back past
                // the last quote.
                while (run > at && run[-1] == '\\')
                    --run;
                at = quote + 1;
                // One backslash before the quote escapes it, and the search goes on; two are an
                // escaped backslash, and the quote ends the string.
                if ((quote - run) % 2 == 0)
                    break;
            }
            break;
        case '[':
        case '{':
            // With a maximum of 2, the third opening bracket is refused at once, before the rest
            // is read.
            if (++depth > maximum)
                refuse(Invalid::resourceLimit);
            break;
        case ']':
        case '}':
            // A closing bracket with nothing open takes the depth to -1.
            if (--depth < 0)
                refuse(Invalid::corruptProject);
            break;
        default:
            break;
        }
    }
    // Something was opened and never closed.
    if (depth != 0)
        refuse(Invalid::corruptProject);
}

// ---- Sheets that fit a scan.

std::optional<QList<Side>> validSides(const std::optional<QList<Sheet>>& sheets, const PdfDocument& document,
                                      const Limits& limits)
{
    // An empty list counts as no sheets; the caller then falls back to page order.
    if (!sheets || sheets->isEmpty())
        return std::nullopt;
    QList<Side> sides;
    for (const Sheet& sheet : *sheets) {
        sides.append(sheet.front);
        if (sheet.back)
            sides.append(*sheet.back);
    }
    QList<qint64> indices;
    for (const Side& side : sides)
        indices << side.left << side.right;
    const qint64 pages = document.pageCount();
    // Together with the range and duplicate checks below, an equal count means that the sides use
    // every page exactly once. Four pages need exactly two sides, for example (3, 0) and (1, 2).
    if (indices.size() != pages)
        return std::nullopt;
    QSet<qint64> seen;
    for (qint64 index : indices)
    {
        if (index < 0 || index >= pages || seen.contains(index))
            return std::nullopt;
        seen.insert(index);
    }
    for (qint64 index : indices) {
        if (!document.hasPage(index))
            return std::nullopt;
        QSizeF size;
        try {
            size = displayedSize(document, index, limits);
        } catch (const InvalidError&) {
            // A page without a usable size only rules out the sheets here; it does not fail the
            // scan.
            return std::nullopt;
        }
        // The negated comparison also rejects a size that is not a number. A4 gives 595.28 /
        // 841.89 = 0.7071 and passes; US Letter gives 612 / 792 = 0.7727, which is 0.0656 off, and
        // fails.
        if (!(size.width() < size.height()) || std::abs(size.width() / size.height() - aSeriesProportion) >= 0.06)
            return std::nullopt;
    }
    return sides;
}

// ---- The output.

QByteArray render(const QList<PagePlan>& plans, const Limits& limits, std::stop_token stop)
{
    // The output holds about what the scans hold.
    QSet<const PdfDocument*> sources;
    // Many plans point into the same document, and the set makes each one count once.
    for (const PagePlan& plan : plans) {
        if (const auto* page = std::get_if<SourcePage>(&plan))
            sources.insert(page->document);
        else if (const auto* side = std::get_if<SidePages>(&plan))
            for (const auto& half : {side->left, side->right})
                if (half)
                    sources.insert(half->document);
    }
    // Starts at 65536 so that small documents get some room too. The sum only guides the
    // reservation; the limit is enforced separately by the composer's output.
    qint64 expected = 1 << 16;
    for (const PdfDocument* source : sources)
        expected += source->byteSize();
    PdfComposer composer;
    try {
        for (const PagePlan& plan : plans) {
            // Checked between pages; a page already begun is finished first.
            if (stop.stop_requested())
                throw CancelledError();
            if (const auto* side = std::get_if<SidePages>(&plan)) {
                // Both halves are drawn on one A3 page, each scaled into its own rectangle. A half
                // with no page keeps the white background.
                composer.beginPage(sheetWidth, sheetHeight);
                if (side->left)
                    composer.drawPage(*side->left->document, side->left->index, QRectF(0, 0, halfWidth, sheetHeight));
                if (side->right)
                    composer.drawPage(*side->right->document, side->right->index,
                                      QRectF(halfWidth, 0, halfWidth, sheetHeight));
            } else {
                const auto& page = std::get<SourcePage>(plan);
                // The page and its target have the same size, so a single page fills its sheet.
                const QSizeF size = displayedSize(*page.document, page.index, limits);
                composer.beginPage(size.width(), size.height());
                composer.drawPage(*page.document, page.index, QRectF(QPointF(0, 0), size));
            }
            composer.endPage();
        }
        QByteArray bytes = composer.write(limits.maximumOutputBytes, expected);
        if (bytes.isEmpty())
            refuse(Invalid::resourceLimit);
        return bytes;
    } catch (const PdfError& e) {
        // Only a refused write means that the output was too large. Other failures are blamed on
        // the scan being drawn.
        refuse(e.kind() == PdfError::Kind::refused ? Invalid::resourceLimit : Invalid::corruptScan);
    }
}

// ---- The rebuild.

// ---- Reading the file.

namespace Internal {

// simdjson reads a little past the end of the text, so the padding must be at least what it asks
// for.
static_assert(jsonPadding >= simdjson::SIMDJSON_PADDING);

ProjectBytes readProject(QFile& file, const Limits& limits)
{
    const qint64 fileSize = file.size();
    // A file already too large is refused before any buffer is allocated.
    if (limits.maximumJSONBytes < 0 || fileSize > limits.maximumJSONBytes)
        refuse(Invalid::resourceLimit);
    // One byte more than allowed tells a file that grew since it was measured.
    const qint64 wanted = limits.maximumJSONBytes + 1;
    ProjectBytes json;
    // One byte beyond the measured size lets an unchanged file end with a read of 0 instead of a
    // full buffer: 100 bytes get a capacity of 101, so the buffer need not grow.
    qint64 capacity = std::min(wanted, fileSize + 1);
    json.buffer.resize(qsizetype(capacity + jsonPadding));
    qint64 length = 0;
    for (;;) {
        const qint64 got = file.read(json.buffer.data() + length, capacity - length);
        if (got < 0)
            throw FileError(file.errorString().toStdString());
        length += got;
        // Reaching `wanted` already proves the file too large, so reading stops there.
        if (got == 0 || length == wanted)
            break;
        // A full buffer has to grow before the next read, because asking for 0 bytes would look
        // like the end of the file.
        if (length == capacity) {
            capacity = std::min(wanted, capacity * 2);
            json.buffer.resize(qsizetype(capacity + jsonPadding));
        }
    }
    // An empty file is refused with the same kind as one that is too large.
    if (length == 0 || length > limits.maximumJSONBytes)
        refuse(Invalid::resourceLimit);
    // Spaces are JSON whitespace, so the parser can run into the padding without finding stale
    // bytes.
    std::memset(json.buffer.data() + length, ' ', size_t(jsonPadding));
    json.length = qsizetype(length);
    return json;
}

} // namespace Internal

Preview sourcePDF(const QString& path, const Limits& limits, std::stop_token stop)
{
    QFile file;
    Internal::openForReading(file, path);
    return Internal::rebuild(Internal::readProject(file, limits), limits, stop);
}

Preview Internal::rebuild(const ProjectBytes& json, const Limits& limits, std::stop_token stop)
{
    // The nesting is bounded before the parser sees the text.
    checkNesting(json.view(), limits.maximumNesting);
    const QList<SourceScan> scans = sourceProject(json, limits);
    if (scans.isEmpty())
        refuse(Invalid::noPages);

    qint64 bytes = 0, pages = 0;
    std::vector<std::unique_ptr<PdfDocument>> documents;
    QList<PagePlan> plans;
    bool removedPages = false, sheetSides = false;
    for (const SourceScan& scan : scans) {
        bytes += scan.data.size();
        // Limits the scans together, while the decoder limits each one alone. The sum is checked
        // before the scan is opened.
        if (bytes > limits.maximumSourceBytes)
            refuse(Invalid::resourceLimit);
        std::unique_ptr<PdfDocument> document = validatedPDF(scan.data, limits);
        const qint64 count = document->pageCount();
        pages += count;
        // The page limit also covers all scans together.
        if (pages > limits.maximumPages)
            refuse(Invalid::corruptScan);
        // A removed page that the scan does not have means that the project and its scan do not
        // belong together.
        for (qint64 index : scan.removed)
            if (index < 0 || index >= count)
                refuse(Invalid::corruptScan);
        // Taken before the owner is moved into the vector. The vector may move its owning pointers
        // as it grows, but the documents stay where they are, so the plans' pointers hold until
        // this function returns.
        const PdfDocument* open = document.get();
        documents.push_back(std::move(document));
        removedPages = removedPages || !scan.removed.isEmpty();
        // Gives no page for a removed index, which is how a removal leaves a gap in a sheet or
        // drops out of a plain list.
        auto kept = [&](qint64 index) -> std::optional<SourcePage> {
            if (scan.removed.contains(index))
                return std::nullopt;
            return SourcePage{open, index};
        };
        if (const std::optional<QList<Side>> sides = validSides(scan.sheets, *open, limits)) {
            sheetSides = true;
            for (const Side& side : *sides) {
                SidePages planned{kept(side.left), kept(side.right)};
                // A side with one page removed stays, with that half blank. A side with both
                // removed is left out.
                if (planned.left || planned.right)
                    plans.append(planned);
            }
        } else {
            // Without fitting sheets, the kept pages follow in the scan's own order.
            for (qint64 index = 0; index < count; ++index)
                if (const auto page = kept(index))
                    plans.append(*page);
        }
    }
    // Every page of every scan was removed.
    if (plans.isEmpty())
        refuse(Invalid::noPages);

    if (scans.size() == 1 && !sheetSides && !removedPages) {
        // The one scan as it is: nothing to draw.
        if (scans.front().data.size() > limits.maximumOutputBytes)
            refuse(Invalid::resourceLimit);
        const PdfDocument& document = *documents.front();
        return Preview{scans.front().data, displayedSize(document, 0, limits), document.pageCount(),
                       Origin::originalSource};
    }
    // Sheets from any one scan decide the origin, even when other scans contribute plain pages.
    const Origin origin = sheetSides ? Origin::reconstructedSource : Origin::retainedSource;
    QByteArray data = render(plans, limits, stop);
    // The finished output goes through the same validation as a scan, and must have one page per
    // plan. Size and page count are then taken from it and not from the plans.
    const std::unique_ptr<PdfDocument> output = validatedPDF(data, limits);
    if (output->pageCount() != plans.size())
        refuse(Invalid::corruptScan);
    const QSizeF size = displayedSize(*output, 0, limits);
    const qint64 count = output->pageCount();
    return Preview{std::move(data), size, count, origin};
}

} // namespace zv::quicklook::LegacyProjectPreview
