/*
 * Turns scans whose PDF pages are spreads into scans of single logical pages and moves the data
 * stored about those spreads with them. migrate() first rewrites the PDFs one by one and keeps
 * each layout under its scan id; students and OCR results are then translated through these
 * layouts. A layout gives destinations for an old page index, and each destination is both an
 * index into its parts and the new page index. overprintSheets() stands apart and returns a scan's
 * sheets only when they fit its PDF.
 */
#include "Zervikon/Linking/BookletLayout_p.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/Model/RecognitionNormalized.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace zv::BookletSupport {

namespace {

// Width is compared with width and height with height, so an A4 page shown on its side fails.
bool isA4(const pdf::PageFrame& frame)
{
    return std::abs(frame.shownWidth() - pdf::a4Width) <= 1 && std::abs(frame.shownHeight() - pdf::a4Height) <= 1;
}

// Groups stored without sheets become sheets only when every group is a plausible run.
std::optional<QList<OverprintSheet>> sheetsFromGroups(const QList<QList<qint64>>& groups, qint64 pageCount)
{
    QList<OverprintSheet> sheets;
    std::optional<qint64> previousLast;
    for (const QList<qint64>& group : groups) {
        if (group.size() != 2 && group.size() != 4)
            return std::nullopt;
        for (qsizetype k = 0; k < group.size(); ++k)
            if (group[k] != group.first() + k || group[k] < 0 || group[k] >= pageCount)
                return std::nullopt;
        // Groups may leave gaps but must ascend without overlap: {0, 1} then {4, 5} passes, {0, 1}
        // then {1, 2} fails because 1 <= 1. One bad group rejects the whole list.
        if (previousLast && group.first() <= *previousLast)
            return std::nullopt;
        previousLast = group.last();
        sheets.append(sheet(group));
    }
    return sheets;
}

QList<qint64> pageIndices(const OverprintSheet& s)
{
    if (s.back)
        return {s.front.rightPageIndex, s.back->leftPageIndex, s.back->rightPageIndex, s.front.leftPageIndex};
    return {s.front.rightPageIndex, s.front.leftPageIndex};
}

// 1 for the right half (x at least 0.5), else 0.
int sideOf(double x) { return x >= 0.5 ? 1 : 0; }

// The first destination whose part is a whole page or lies on the side.
std::optional<qint64> destinationOnSide(const Layout& layout, const QList<qint64>& destinations, int side)
{
    for (qint64 d : destinations) {
        const Part& part = layout.parts[d];
        if (!part.half || *part.half == side)
            return d;
    }
    return std::nullopt;
}

// A half keeps the name when its own text contains it. A name that no single source box holds, as
// when there are no boxes, goes to the right half, so dividing the spread does not lose it.
std::optional<QString> nameOnHalf(const std::optional<QString>& name, const QString& halfText, int half,
                                  const std::optional<QList<PDFTextBox>>& sourceBoxes)
{
    if (!name)
        return std::nullopt;
    const QString folded = Recognition::normalized(*name);
    if (Recognition::normalized(halfText).contains(folded))
        return name;
    if (half == 1) {
        const bool inSomeBox = sourceBoxes && std::any_of(sourceBoxes->cbegin(), sourceBoxes->cend(), [&](const PDFTextBox& b) {
                                   return Recognition::normalized(b.text).contains(folded);
                               });
        if (!inSomeBox)
            return name;
    }
    return std::nullopt;
}

// The half becomes a page of its own, so the kept entries restart at 0: {"1": 0, "2": 1} gives
// {"2": 0} for half 1.
QMap<QString, qint64> questionsOnHalf(const QMap<QString, qint64>& questions, int half)
{
    QMap<QString, qint64> out;
    for (auto it = questions.cbegin(); it != questions.cend(); ++it)
        if (it.value() == half)
            out.insert(it.key(), 0);
    return out;
}

// The analysis of one half of a spread.
PageAnalysis split(const PageAnalysis& analysis, int half)
{
    PageAnalysis out;
    if (analysis.boxes) {
        const QRectF band(half * 0.5, 0, 0.5, 1);
        QList<PDFTextBox> kept;
        QStringList lines;
        for (const PDFTextBox& box : *analysis.boxes) {
            // The centre picks the half, so a box that crosses the fold lands on one page and not
            // on both; a centre at exactly 0.5 counts as right.
            const bool onHalf = half == 0 ? box.bounds.center().x() < 0.5 : box.bounds.center().x() >= 0.5;
            if (!onHalf)
                continue;
            const QRectF cut = box.bounds.intersected(band);
            if (cut.isNull() || cut.isEmpty())
                continue;
            // Stretches x from half a spread to a full page and leaves y alone. For half 1, a box
            // from 0.45 to 0.65 is cut to 0.5 to 0.65 and gets left 2 * 0.5 - 1 = 0 and width 0.3.
            // Its text stays whole.
            kept.append(PDFTextBox{box.text, box.confidence, QRectF(2 * cut.left() - half, cut.top(), 2 * cut.width(), cut.height())});
            lines.append(box.text);
        }
        out.boxes = kept;
        out.text = lines.join(u'\n');
    } else {
        // Without boxes the text cannot be divided, so all of it goes to the right half and the
        // left half gets an empty string.
        out.text = half == 1 ? analysis.text : QString();
    }
    out.name = nameOnHalf(analysis.name, out.text, half, analysis.boxes);
    out.suggestedName = nameOnHalf(analysis.suggestedName, out.text, half, analysis.boxes);
    out.questions = questionsOnHalf(analysis.questions, half);
    if (analysis.suggestedQuestions)
        out.suggestedQuestions = questionsOnHalf(*analysis.suggestedQuestions, half);
    return out;
}

// Works in three passes: page list, question pages, marks. The question pass compares marks with
// old page references, so it must run before the marks are moved. References into scans without a
// layout stay as they are.
void migrateStudent(Student& student, const QHash<QUuid, Layout>& layouts)
{
    auto destinationsOf = [&](const PageRef& page) -> const QList<qint64>* {
        const auto layout = layouts.constFind(page.scanID);
        if (layout == layouts.constEnd())
            return nullptr;
        const auto d = layout->destinations.constFind(page.pageIndex);
        return d == layout->destinations.constEnd() ? nullptr : &*d;
    };

    // Pages: all logical pages of a rewritten scan go where its first page stood.
    QList<PageRef> pages;
    QSet<QUuid> placedScans;
    for (const PageRef& page : student.pages) {
        if (!layouts.contains(page.scanID)) {
            pages.append(page);
            continue;
        }
        if (placedScans.contains(page.scanID))
            continue;
        placedScans.insert(page.scanID);
        // Gathers the logical pages of every page the student has in this scan. They are sorted
        // because the halves of a spread need not be neighbours: {3, 0} and {1, 2} become 0, 1, 2,
        // 3. A page listed twice is added once.
        QList<qint64> logical;
        for (const PageRef& other : student.pages)
            if (other.scanID == page.scanID)
                if (const auto* d = destinationsOf(other))
                    logical += *d;
        std::sort(logical.begin(), logical.end());
        logical.erase(std::unique(logical.begin(), logical.end()), logical.end());
        for (qint64 index : logical)
            pages.append(PageRef{page.scanID, index});
    }
    student.setPages(pages);

    // Question pages follow the side the question lies on.
    for (auto it = student.questionPages.begin(); it != student.questionPages.end(); ++it) {
        const QString label = it.key();
        const PageRef page = it.value();
        const auto* destinations = destinationsOf(page);
        if (!destinations)
            continue;
        const Layout& layout = layouts[page.scanID];
        // The side comes from the first position available: the anchor's centre, then the stored
        // half, then the first mark of this question on the same old page. With none of these it
        // is the left side.
        int side = 0;
        if (student.questionAnchors && student.questionAnchors->contains(label)) {
            side = sideOf(student.questionAnchors->value(label).center().x());
        } else if (student.questionHalves.contains(label)) {
            side = student.questionHalves.value(label) == 1 ? 1 : 0;
        } else {
            const auto mark = std::find_if(student.marks.cbegin(), student.marks.cend(),
                                           [&](const ErrorMark& m) { return m.questionID == label && m.page == page; });
            side = mark == student.marks.cend() ? 0 : sideOf(mark->x);
        }
        const auto target = destinationOnSide(layout, *destinations, side);
        if (!target)
            continue;
        it.value() = PageRef{page.scanID, *target};
        const Part& part = layout.parts[*target];
        if (!part.half)
            continue;
        student.questionHalves.remove(label);
        if (student.questionAnchors && student.questionAnchors->contains(label)) {
            // The anchor is cut and stretched like the boxes in split(): on half 0, left 0.1 and
            // width 0.3 become 0.2 and 0.6. An anchor with no area left is removed.
            const QRectF cut = student.questionAnchors->value(label).intersected(QRectF(*part.half * 0.5, 0, 0.5, 1));
            if (cut.isNull() || cut.isEmpty())
                student.questionAnchors->remove(label);
            else
                student.questionAnchors->insert(label, QRectF(2 * cut.left() - *part.half, cut.top(), 2 * cut.width(), cut.height()));
        }
    }

    // Marks move to the half they lie on, their x scaled onto it.
    for (ErrorMark& mark : student.marks) {
        const auto* destinations = destinationsOf(mark.page);
        if (!destinations)
            continue;
        const Layout& layout = layouts[mark.page.scanID];
        const auto target = destinationOnSide(layout, *destinations, sideOf(mark.x));
        if (!target)
            continue;
        const Part& part = layout.parts[*target];
        // An x of 0.75 on the right half becomes 2 * 0.75 - 1 = 0.5. The clamp holds a mark placed
        // outside the spread to the page edge. On a whole page x is kept.
        if (part.half)
            mark.x = std::clamp(2 * mark.x - *part.half, 0.0, 1.0);
        mark.page = PageRef{mark.page.scanID, *target};
    }
}

} // namespace

QList<OverprintSheet> overprintSheets(const ScanFile& scan)
{
    if (!scan.overprintSheets && !scan.bookletPageGroups)
        return {};
    const auto document = pdf::PdfPageEditor::open(scan.data());
    if (!document)
        return {};
    const qint64 pageCount = document->pageCount();

    QList<OverprintSheet> candidates;
    if (scan.overprintSheets) {
        candidates = *scan.overprintSheets;
    } else if (auto fromGroups = sheetsFromGroups(*scan.bookletPageGroups, pageCount)) {
        candidates = *fromGroups;
    } else {
        return {};
    }

    const QSet<qint64> removed = scan.removedPageIndices.value_or(QSet<qint64>());
    QList<OverprintSheet> kept;
    // Sheets with every page removed are dropped before the size check, so they cannot make it
    // fail; a sheet with one page left stays.
    for (const OverprintSheet& s : candidates) {
        const QList<qint64> indices = pageIndices(s);
        if (!std::all_of(indices.cbegin(), indices.cend(), [&](qint64 i) { return removed.contains(i); }))
            kept.append(s);
    }

    // Shared by all sheets, so a page used twice, within a sheet or across sheets, makes the check
    // fail.
    QSet<qint64> seen;
    auto sideFits = [&](const OverprintSide& side) {
        for (qint64 index : {side.leftPageIndex, side.rightPageIndex}) {
            if (index < 0 || index >= pageCount || seen.contains(index))
                return false;
            seen.insert(index);
            const auto frame = document->frame(index);
            if (!frame || !isA4(*frame))
                return false;
        }
        return true;
    };
    for (const OverprintSheet& s : kept) {
        // One sheet that does not fit discards them all, so the caller gets every kept sheet or
        // none.
        if (!sideFits(s.front) || (s.back && !sideFits(*s.back)))
            return {};
    }
    return kept;
}

void migrate(Project& project)
{
    QHash<QUuid, Layout> layouts;
    for (ScanFile& scan : project.scans) {
        const auto document = pdf::PdfPageEditor::open(scan.data());
        if (!document)
            throw PDFSupportError::invalidScan(scan.name);
        QHash<qint64, QUuid> owners;
        for (const Student& student : project.students)
            for (const PageRef& page : student.pages)
                if (page.scanID == scan.id)
                    owners.insert(page.pageIndex, student.id);
        // Two spreads are barred from pairing only when both have an owner and the owners differ;
        // an unowned page may pair with either.
        const Layout layout = detail::layout(*document, [&](qint64 i, qint64 j) {
            return !(owners.contains(i) && owners.contains(j) && owners.value(i) != owners.value(j));
        });
        if (!layout.hasHalves())
            continue;
        // The new PDF and the sheets are both made from the document of the original spreads, and
        // the scan's data is replaced only after that.
        QByteArray logical = detail::render(*document, layout);
        scan.overprintSheets = detail::overprintSheets(layout, *document);
        scan.bookletPageGroups = layout.groups;
        scan.setData(std::move(logical));
        layouts.insert(scan.id, layout);
    }
    if (layouts.isEmpty())
        return;

    for (Student& student : project.students)
        migrateStudent(student, layouts);

    QMap<PageRef, PageAnalysis> ocr;
    QList<std::pair<PageRef, PageAnalysis>> moved;
    for (auto it = project.ocr.cbegin(); it != project.ocr.cend(); ++it) {
        const auto layout = layouts.constFind(it.key().scanID);
        const QList<qint64>* destinations = nullptr;
        if (layout != layouts.constEnd())
            if (auto d = layout->destinations.constFind(it.key().pageIndex); d != layout->destinations.constEnd())
                destinations = &*d;
        if (!destinations) {
            ocr.insert(it.key(), it.value());
            continue;
        }
        // A spread with two halves yields two entries, each with its own share of the analysis; a
        // whole page passes its analysis on unchanged.
        for (qint64 d : *destinations) {
            const Part& part = layout->parts[d];
            moved.append({PageRef{it.key().scanID, d}, part.half ? split(it.value(), *part.half) : it.value()});
        }
    }
    // Entries cut from the spreads win over stale entries that happen to share a logical index.
    for (const auto& [page, analysis] : moved)
        ocr.insert(page, analysis);
    project.ocr = ocr;
}

} // namespace zv::BookletSupport
