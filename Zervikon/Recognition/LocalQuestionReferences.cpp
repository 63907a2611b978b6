// The question excerpts of the exercise and solution PDFs that a recognition run compares pupils'
// work with: the text and a small picture of the first two places of each question in each PDF.
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Platform/Pdf/PdfPageText.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/PDF/PDFSupport.h"
#include "Zervikon/Recognition/ReferenceContinuations.h"

#include <QPainter>

namespace zv::LocalQuestionRecognition {

namespace {

// Reads the reference PDFs question by question and reduces each question to its text and one
// picture. prepareReferences runs referenceFragments once per PDF and merges the two maps in the
// order of the questions. For each PDF, referenceFragments gets the places from
// ReferenceContinuations and takes text and pixels through a ReferencePages cache that lives for
// that one call. combinedReference stacks pictures twice: the places within one PDF, then the
// exercise picture above the solution picture.
constexpr qsizetype placesPerQuestion = 2;
constexpr int referencePageSize = 1250;
constexpr int cutOutSize = 660;
constexpr int combinedGap = 12;
constexpr int combinedSize = 970;

// The pages of one reference PDF as far as they are needed, each read and rendered at most once.
class ReferencePages {
public:
    explicit ReferencePages(const pdf::Document& document) : document_(document) {}

    std::optional<pdf::Page> page(qint64 index) const
    {
        // The range is checked before narrowing to int, since a larger index could otherwise turn
        // into the number of another page.
        if (index < 0 || index > std::numeric_limits<int>::max())
            return std::nullopt;
        return document_.page(int(index));
    }

    // The returned reference points into the cache and must not be used after this object is gone.
    const pdf::PageText& text(const pdf::Page& page)
    {
        auto it = texts_.find(page.index());
        if (it == texts_.end())
            it = texts_.insert(page.index(), pdf::PageText::of(page));
        return *it;
    }

    // Null when the page cannot be rendered (tried again next time).
    QImage image(const pdf::Page& page)
    {
        if (const auto it = images_.constFind(page.index()); it != images_.cend())
            return *it;
        try {
            const QImage rendered = PDFSupport::renderPage(page, referencePageSize);
            // Reached only when rendering succeeded, so a failure leaves no entry behind.
            images_.insert(page.index(), rendered);
            return rendered;
        } catch (const PDFSupportError&) {
            return {};
        }
    }

private:
    const pdf::Document& document_;
    QMap<int, pdf::PageText> texts_;
    QMap<int, QImage> images_;
};

} // namespace

QMap<QString, ReferenceFragment> referenceFragments(const std::optional<QByteArray>& data,
                                                    const QList<Question>& questions, std::stop_token stop)
{
    if (!data)
        return {};
    const pdf::Document document = pdf::Document::open(*data);
    if (!document.isValid() || document.isLocked())
        return {};
    const QMap<QString, QList<ReferenceLocation>> locations =
        ReferenceContinuations::locations(*data, questions, std::nullopt, stop);
    ReferencePages pages(document);

    QMap<QString, ReferenceFragment> fragments;
    for (const Question& question : questions) {
        throwIfCancelled(stop);
        const auto found = locations.constFind(question.number);
        if (found == locations.cend())
            continue;
        QStringList texts;
        QList<QImage> images;
        // The limit applies before unusable places are skipped: if the second place has no page, a
        // third does not replace it.
        for (const ReferenceLocation& location : found->mid(0, placesPerQuestion)) {
            const std::optional<pdf::Page> page = pages.page(location.pageIndex);
            if (!page)
                continue;
            if (const std::optional<QString> text = pages.text(*page).text(location.bounds))
                texts.append(*text);
            const QImage rendered = pages.image(*page);
            // The text is already stored here, so a page that cannot be rendered still contributes
            // its wording.
            if (rendered.isNull())
                continue;
            // The picture gets a small border that the text lookup does not: x from 0.10 to 0.50
            // is cut as 0.088 to 0.512. Near a page edge, crop trims the excess.
            if (const auto cut = crop(rendered, location.bounds.adjusted(-0.012, -0.009, 0.012, 0.009))) {
                const QImage small = scaled(cut->image, cutOutSize);
                images.append(small.isNull() ? cut->image : small);
            }
        }
        // A located question gets an entry even if no place gave text or a picture; its text is
        // then empty and its image unset.
        fragments.insert(question.number, ReferenceFragment{texts.join(u'\n'), combinedReference(images)});
    }
    return fragments;
}

std::optional<QImage> combinedReference(const QList<QImage>& images)
{
    if (images.isEmpty())
        return std::nullopt;
    if (images.size() == 1)
        return images.first();
    int width = 0, height = 0;
    for (const QImage& image : images) {
        width = std::max(width, image.width());
        // The gap is added after the last image too, leaving a grey strip at the bottom: two
        // images 300 high give 624.
        height += image.height() + combinedGap;
    }
    QImage combined(width, height, QImage::Format_RGB32);
    // When the canvas or its painter cannot be had, the first image stands in for the whole stack.
    if (combined.isNull())
        return images.first();
    combined.fill(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    QPainter painter(&combined);
    if (!painter.isActive())
        return images.first();
    int y = 0;
    for (const QImage& image : images) {
        painter.drawImage(QPoint(0, y), image);
        y += image.height() + combinedGap;
    }
    painter.end();
    // Two 660 × 660 cut-outs make a 660 × 1344 canvas, which is reduced to 970 high.
    const QImage small = scaled(combined, combinedSize);
    return small.isNull() ? combined : small;
}

QList<Reference> prepareReferences(const std::optional<QByteArray>& solution, const std::optional<QByteArray>& exercise,
                                   const QList<Question>& questions, std::stop_token stop)
{
    const QMap<QString, ReferenceFragment> exerciseFragments = referenceFragments(exercise, questions, stop);
    const QMap<QString, ReferenceFragment> solutionFragments = referenceFragments(solution, questions, stop);
    QList<Reference> references;
    for (const Question& question : questions) {
        QList<ReferenceFragment> parts;
        // Exercise before solution matters: the reference prompt tells the model that the typed
        // exercise is above the worked answer.
        for (const auto* fragments : {&exerciseFragments, &solutionFragments})
            if (const auto it = fragments->constFind(question.number); it != fragments->cend())
                parts.append(*it);
        if (parts.isEmpty())
            continue;
        Reference reference;
        reference.number = question.number;
        QList<QImage> images;
        for (const ReferenceFragment& part : std::as_const(parts)) {
            if (part.image)
                images.append(*part.image);
            if (!part.text.isEmpty())
                reference.texts.append(part.text);
        }
        reference.image = combinedReference(images);
        references.append(std::move(reference));
    }
    return references;
}

} // namespace zv::LocalQuestionRecognition
