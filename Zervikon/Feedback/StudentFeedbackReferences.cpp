/*
 * Collects short texts per question from the exercise and then the solution PDF. For each
 * question, `excerpts` settles which frames to read and `ExcerptDocument` supplies the text of
 * each frame, keeping page results so that questions on one page share the costly work. The pieces
 * are joined, cleaned of extra white space and cut to length. Cancellation is checked between
 * steps and leaves as an exception, so no partial result is returned.
 */
#include "Zervikon/Feedback/StudentFeedbackReferences.h"

#include "Zervikon/Feedback/FeedbackText_p.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfPageText.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Model/ExactEquality.h"
#include "Zervikon/PDF/PDFSupport.h"
#include "Zervikon/Recognition/ReferenceLocations.h"

#include <QHash>
#include <algorithm>

namespace zv {

namespace {

bool sameDocument(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Copies of a `QByteArray` share their buffer, so an equal pointer and size settles the matter
    // without reading the bytes. Testing `a` alone is enough, because both are present or both
    // absent here.
    return !a || (a->constData() == b->constData() && a->size() == b->size()) || *a == *b;
}

bool hasLetter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

// One document's pages as the excerpts read them: each page's text layer and, where a frame's
// layer holds no letter, its recognised lines, each made at most once.
class ExcerptDocument {
public:
    // The stop token and recognizer are kept as references and must outlive this object;
    // `excerpts` holds both for its whole run.
    ExcerptDocument(pdf::Document document, const std::stop_token& stop, const ocr::TextRecognizer& recognizer)
        : document_(std::move(document)), stop_(stop), recognizer_(recognizer)
    {
    }

    // The text of a frame; none when the page does not exist.
    std::optional<QString> frameText(qint64 pageIndex, const QRectF& frame)
    {
        // The index is checked as a 64-bit value before it is narrowed to `int` below.
        if (pageIndex < 0 || pageIndex >= document_.pageCount())
            return std::nullopt;
        const std::optional<pdf::Page> page = document_.page(int(pageIndex));
        if (!page)
            return std::nullopt;
        auto layer = layers_.find(pageIndex);
        if (layer == layers_.end())
            layer = layers_.insert(pageIndex, pdf::PageText::of(*page));
        const QString candidate = layer->text(frame).value_or(QString());
        // A layer with only digits or signs, such as "3 + 4 =", is not accepted yet, and the page
        // is recognised first.
        if (hasLetter(candidate))
            return candidate;
        auto lines = recognised_.find(pageIndex);
        if (lines == recognised_.end()) {
            QList<PDFTextBox> boxes;
            try {
                boxes = PDFSupport::recognize(*page, pageIndex, stop_, recognizer_).boxes;
            } catch (const CancellationError&) {
                // Rethrown ahead of the catch-all, which would otherwise turn a cancellation into
                // a page without lines.
                throw;
            } catch (...) {
                // A page that cannot be recognised counts as one without lines.
            }
            // The empty list of a failed page is stored too, so a later frame on that page does
            // not start recognition again.
            lines = recognised_.insert(pageIndex, boxes);
        }
        QStringList inside;
        for (const PDFTextBox& box : *lines)
            if (frame.contains(box.bounds.center()))
                inside << box.text;
        const QString recognised = inside.join(QLatin1Char(' '));
        // When recognition finds nothing in the frame, the letterless layer text is still better
        // than none.
        return recognised.isEmpty() ? candidate : recognised;
    }

private:
    pdf::Document document_;
    const std::stop_token& stop_;
    const ocr::TextRecognizer& recognizer_;
    QHash<qint64, pdf::PageText> layers_;
    QHash<qint64, QList<PDFTextBox>> recognised_;
};

} // namespace

bool operator==(const StudentFeedbackReferences& a, const StudentFeedbackReferences& b)
{
    return exactlyEqual(a.questions, b.questions) && sameDocument(a.exercise, b.exercise) &&
           sameDocument(a.solution, b.solution);
}

FeedbackExcerpts StudentFeedbackReferences::excerpts(std::stop_token stop, const ocr::TextRecognizer& recognizer) const
{
    FeedbackExcerpts result;
    // The order of the kinds fixes the order of the excerpts within each question's list.
    for (const InputKind kind : {InputKind::exercise, InputKind::solution}) {
        throwIfCancelled(stop);
        const std::optional<QByteArray>& data = kind == InputKind::exercise ? exercise : solution;
        if (!data)
            continue;
        pdf::Document document = pdf::Document::open(*data);
        if (!document.isValid() || document.isLocked())
            continue;
        const qint64 pageCount = document.pageCount();
        // The search for heading locations covers the whole document, so it is skipped when every
        // question has saved frames.
        const bool needsLocations = std::any_of(questions.cbegin(), questions.cend(), [&](const Question& q) {
            return q.savedReferenceParts(kind, pageCount).isEmpty();
        });
        const QMap<QString, ReferenceLocation> locations =
            needsLocations ? Recognition::referenceLocations(*data, questions, stop) : QMap<QString, ReferenceLocation>();
        // `document` is moved from here, so it must not be used below; `pageCount` was read
        // beforehand for that reason.
        ExcerptDocument pages(std::move(document), stop, recognizer);
        for (const Question& q : questions) {
            throwIfCancelled(stop);
            QList<ReferenceFragment> parts = q.savedReferenceParts(kind, pageCount);
            if (parts.isEmpty()) {
                const auto location = locations.constFind(q.number);
                // A location on a page that is suppressed for this question is dropped, which
                // leaves the question without a frame in this document.
                if (location != locations.cend() && !q.suppressedReferencePages(kind).contains(location->pageIndex))
                    parts.append(ReferenceFragment{location->pageIndex, location->bounds});
            }
            QStringList pieces;
            // A frame on a page that does not exist adds no text but still uses one of the allowed
            // places.
            for (qsizetype i = 0; i < std::min(parts.size(), framesPerDocument); ++i) {
                throwIfCancelled(stop);
                if (const std::optional<QString> text = pages.frameText(parts[i].page, parts[i].bounds))
                    pieces << *text;
            }
            // White space is collapsed before the cut, so the length limit is spent on visible
            // text. The map entry is created only for non-empty text, so a question without any
            // has no key.
            const QString text = FeedbackText::collapsedWhitespace(pieces.join(QLatin1Char(' ')));
            if (!text.isEmpty())
                result[q.number].append(FeedbackText::leftCharacters(text, excerptLength));
        }
    }
    throwIfCancelled(stop);
    return result;
}

} // namespace zv
