/*
 * Supplies what a request's crops are cut from and what is painted over them. LocalDocuments lends
 * out pages: acquire takes an idle document or opens another, and the page handle gives it back
 * when it is destroyed, so the LocalDocuments must outlive its handles. The mutex guards the idle
 * documents and the page counts; the scans and reference bytes are set in the constructor and only
 * read afterwards. referencePieces turns the reference PDFs into crops, while reviewOverlay
 * collects a teacher's marks and score for reviewComposite to paint.
 */
#include "Zervikon/Cloud/CloudPreparationDocuments_p.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/QuestionRegions.h"
#include "Zervikon/PDF/CorrectionDrawing.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/PDF/PageCorrections.h"

#include <QPainter>

namespace zv::CloudAssessmentPayload {

namespace {

using Case = PreparationError::Case;
[[noreturn]] void failPreparingDocuments(Case c) { throw PreparationError(c); }

// The prefix keeps scans apart from the two reference PDFs, which share the same idle table.
QString scanKey(const QUuid& id) { return QStringLiteral("scan/") + id.toString(QUuid::WithoutBraces); }
QString referenceKey(InputKind kind) { return kind == InputKind::exercise ? QStringLiteral("exercise") : QStringLiteral("solution"); }

Piece wholePagePiece(Source source) { return Piece{source, QRectF(0, 0, 1, 1), std::nullopt, std::nullopt}; }

} // namespace

QStringList ReviewOverlay::comments() const
{
    QStringList texts;
    for (const PDFExportMark& mark : marks)
        if (mark.comment)
            texts.append(*mark.comment);
    for (const PDFExportScore& score : scores)
        if (score.comment)
            texts.append(score.comment->text);
    return texts;
}

LocalDocuments::LocalDocuments(const Project& project) : exerciseData_(project.exercise), solutionData_(project.solution)
{
    // The hash keeps one entry per identifier, so scans with identifiers a, b, a leave 2 entries
    // for 3 scans and the constructor fails.
    for (const ScanFile& scan : project.scans)
        scans_.insert(scan.id, scan);
    if (scans_.size() < project.scans.size())
        failPreparingDocuments(Case::unavailableImage);
}

LocalDocuments::~LocalDocuments() = default;

LocalDocuments::PageHandle::~PageHandle()
{
    // The defaulted move copies the raw owner pointer, so a moved-from handle still has an owner;
    // the document's validity must decide whether there is anything to give back.
    if (owner_ && document_.isValid())
        owner_->release(key_, std::move(document_));
}

// Gives the caller a document of its own, which must go back through release or a PageHandle. Null
// bytes stand for an unknown scan and give none unless an idle document exists; a document that is
// invalid or locked gives none as well.
std::optional<pdf::Document> LocalDocuments::acquire(const QString& key, const QByteArray* bytes, bool referenceDocument)
{
    {
        const std::lock_guard lock(mutex_);
        auto it = idle_.find(key);
        if (it != idle_.end() && !it->isEmpty())
            return it->takeLast();
    }
    if (!bytes)
        return std::nullopt;
    // Opened outside the lock: other pieces keep rendering meanwhile.
    pdf::Document document = pdf::Document::open(*bytes);
    if (!document.isValid() || document.isLocked())
        return std::nullopt;
    // Only reference PDFs have their page count remembered, for referencePageCount. Two threads
    // may both open the same PDF and store the same number.
    if (referenceDocument) {
        const std::lock_guard lock(mutex_);
        pageCounts_.insert(key, document.pageCount());
    }
    return document;
}

void LocalDocuments::release(const QString& key, pdf::Document document)
{
    const std::lock_guard lock(mutex_);
    idle_[key].append(std::move(document));
}

LocalDocuments::PageHandle LocalDocuments::page(const Source& source)
{
    QString key;
    const QByteArray* bytes = nullptr;
    qint64 index = 0;
    bool reference = false;
    switch (source.kind) {
    case Source::Kind::student: {
        key = scanKey(source.page.scanID);
        const auto scan = scans_.constFind(source.page.scanID);
        // An unknown scan leaves the bytes null, which acquire turns into no document and so into
        // unavailableImage.
        if (scan != scans_.cend())
            bytes = &scan->data();
        index = source.page.pageIndex;
        break;
    }
    case Source::Kind::exam:
    case Source::Kind::solution: {
        const InputKind kind = source.kind == Source::Kind::exam ? InputKind::exercise : InputKind::solution;
        // This tests whether the PDF exists, not whether its count is zero, and so guards the
        // dereference of the optional bytes below.
        if (!referencePageCount(kind))
            failPreparingDocuments(Case::unavailableImage);
        key = referenceKey(kind);
        bytes = kind == InputKind::exercise ? &*exerciseData_ : &*solutionData_;
        index = source.pageIndex;
        reference = true;
        break;
    }
    }
    std::optional<pdf::Document> document = acquire(key, bytes, reference);
    if (!document)
        failPreparingDocuments(Case::unavailableImage);
    // No handle exists yet to return the document, so each failure from here on releases it by
    // hand. Pages count from 0: index 3 in a document of 3 pages is refused.
    if (index < 0 || index >= document->pageCount()) {
        release(key, std::move(*document));
        failPreparingDocuments(Case::unavailableImage);
    }
    std::optional<pdf::Page> page = document->page(int(index));
    if (!page) {
        release(key, std::move(*document));
        failPreparingDocuments(Case::unavailableImage);
    }
    return PageHandle(this, key, std::move(*document), std::move(*page));
}

std::optional<bool> LocalDocuments::physicalFront(const PageRef& page) const
{
    const auto scan = scans_.constFind(page.scanID);
    if (scan == scans_.cend())
        return std::nullopt;
    // The first page of a group is its front: for the group 4, 5, page 4 gives true, page 5 false
    // and page 6 none.
    for (const QList<qint64>& group : scan->confirmedExamSheetGroups())
        if (group.contains(page.pageIndex))
            return group.first() == page.pageIndex;
    return std::nullopt;
}

std::optional<int> LocalDocuments::referencePageCount(InputKind kind)
{
    const std::optional<QByteArray>& data = kind == InputKind::exercise ? exerciseData_ : solutionData_;
    if (!data)
        return std::nullopt;
    const QString key = referenceKey(kind);
    {
        const std::lock_guard lock(mutex_);
        const auto known = pageCounts_.constFind(key);
        if (known != pageCounts_.cend()) {
            // acquire stores the count before it is judged, so a PDF without pages is found here
            // on later calls and must fail again.
            if (*known <= 0)
                failPreparingDocuments(Case::unavailableImage);
            return *known;
        }
    }
    std::optional<pdf::Document> document = acquire(key, &*data, true);
    if (!document || document->pageCount() <= 0)
        failPreparingDocuments(Case::unavailableImage);
    const int count = document->pageCount();
    // The document opened for counting goes to the idle list, where the first call of page for
    // this PDF can pick it up.
    release(key, std::move(*document));
    return count;
}

QList<Piece> referencePieces(const QList<Question>& questions, Kind kind, LocalDocuments& documents)
{
    const bool grading = kind == Kind::gradeQuestion || kind == Kind::reviewQuestion;
    QList<Piece> pieces;

    const std::optional<int> solutionPages = documents.referencePageCount(InputKind::solution);
    if (!solutionPages) {
        if (grading)
            failPreparingDocuments(Case::missingSolution);
    } else {
        // Checked before the list is built; the caller still checks the total once work and
        // reference pieces are together.
        if (*solutionPages > maximumImages)
            failPreparingDocuments(Case::limitExceeded);
        for (int i = 0; i < *solutionPages; ++i)
            pieces.append(wholePagePiece(Source::solution(i)));
    }

    const std::optional<int> exercisePages = documents.referencePageCount(InputKind::exercise);
    if (!exercisePages)
        return pieces;
    QList<QList<ReferenceFragment>> frames;
    for (const Question& question : questions)
        frames.append(question.savedReferenceParts(InputKind::exercise, *exercisePages));
    // For grading, each saved frame stays a crop of its own, even with two on one page. A question
    // without frames adds no exercise piece, and the whole exercise is not sent instead.
    if (grading) {
        for (const QList<ReferenceFragment>& fragments : frames)
            for (const ReferenceFragment& fragment : fragments)
                pieces.append(Piece{Source::exam(fragment.page), fragment.bounds, std::nullopt, std::nullopt});
        return pieces;
    }
    // A single question without a frame is enough to send every page: with 3 questions, 2 of them
    // framed, an exercise of 5 pages gives 5 whole pages and no crops.
    const bool everyQuestionFramed =
        std::all_of(frames.cbegin(), frames.cend(), [](const QList<ReferenceFragment>& f) { return !f.isEmpty(); });
    if (everyQuestionFramed) {
        QList<ReferenceFragment> all;
        for (const QList<ReferenceFragment>& fragments : frames)
            all += fragments;
        // QMap orders the pages by index.
        const QMap<qint64, QRectF> unions = questionRegions(all);
        for (auto it = unions.cbegin(); it != unions.cend(); ++it)
            pieces.append(Piece{Source::exam(it.key()), *it, std::nullopt, std::nullopt});
        return pieces;
    }
    if (*exercisePages > maximumImages)
        failPreparingDocuments(Case::limitExceeded);
    for (int i = 0; i < *exercisePages; ++i)
        pieces.append(wholePagePiece(Source::exam(i)));
    return pieces;
}

ReviewOverlay reviewOverlay(const Student& student, const Question& question, const ScanQuestionRange& range,
                            const ScanFragment& part, const PriorCorrection& prior,
                            const std::optional<ScorePlacement>& placement, const Project& project)
{
    ReviewOverlay overlay;
    PageCorrections corrections;
    for (const ErrorMark& mark : student.paperMarks())
        if (mark.page == part.page && mark.questionID == question.number)
            corrections.marks.append(mark);
    overlay.marks = corrections.exportMarks();

    // The range must have at least one part, since first() needs one; planAnswer checks this. With
    // parts on pages 1 and 2 and a placement on page 2, the part on page 1 carries marks only.
    // Several parts on the score page each carry the score.
    const PageRef scorePage = placement ? placement->page : range.parts.first().page;
    if (part.page != scorePage)
        return overlay;
    PDFExportScore score;
    // A question not attempted has no score in the prior correction; it becomes 0 here, and the
    // flag two lines down keeps it apart from a real 0.
    score.earned = prior.score.value_or(0);
    score.maximum = question.maxPoints;
    score.notAttempted = prior.notAttempted;
    if (placement) {
        score.origin = placement->origin;
        score.snappedCenterX = placement->snappedCenterX;
    }
    score.marginCenterX = project.scoreMarginCenterX(part.page);
    // The frame is in the coordinates of the first part's page, so it is left out when the
    // placement puts the score on another page.
    if (range.parts.first().page == part.page)
        score.questionFrame = range.parts.first().bounds;
    if (student.scoreComments) {
        const auto comment = student.scoreComments->constFind(question.number);
        if (comment != student.scoreComments->cend()) {
            // The position of a comment only has meaning on its own page. Elsewhere the copy loses
            // its origin but keeps its text, which therefore still appears in comments() and is
            // screened.
            ScoreComment c = *comment;
            if (!c.page || *c.page != part.page)
                c.origin.reset();
            score.comment = c;
        }
    }
    score.drawsScore = true;
    overlay.scores = {score};
    return overlay;
}

QImage reviewComposite(const QImage& bitmap, const QRectF& crop, QSizeF pageSize, const ReviewOverlay& overlay)
{
    const int W = bitmap.width(), H = bitmap.height();
    // Written as "not greater than zero" so that NaN is refused along with zero and negative
    // sizes, before they become divisors below.
    if (bitmap.isNull() || !(crop.width() > 0) || !(crop.height() > 0) || !(pageSize.width() > 0)
        || !(pageSize.height() > 0))
        failPreparingDocuments(Case::unavailableImage);
    QImage composite(W, H, QImage::Format_RGB32);
    if (composite.isNull())
        failPreparingDocuments(Case::unavailableImage);
    // The target has no alpha channel, so transparent parts of the bitmap come out white.
    composite.fill(Qt::white);
    {
        // The block ends the painter before the image it paints on is returned.
        QPainter painter(&composite);
        if (!painter.isActive())
            failPreparingDocuments(Case::unavailableImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.drawImage(QRect(0, 0, W, H), bitmap);
        // Set before the scaling, so the clip is in bitmap pixels.
        painter.setClipRect(QRect(0, 0, W, H));
        const double pw = pageSize.width(), ph = pageSize.height();
        // Page space in points onto the crop (y down).
        painter.scale(W / (crop.width() * pw), H / (crop.height() * ph));
        // Points are shifted first and scaled second. For a page of 600 x 800 points, its lower
        // half as crop and a bitmap of 1200 x 800, both scales are 2 and the shift is 400 up: page
        // point (300, 600) becomes (300, 200) and lands on pixel (600, 400), the middle of the
        // crop.
        painter.translate(-pw * crop.left(), -ph * crop.top());
        PDFSupport::drawCorrections(overlay.marks, overlay.scores, {}, QRectF(0, 0, pw, ph), painter,
                                    PDFSupport::correctionInk(), false, Qt::white);
    }
    return composite;
}

} // namespace zv::CloudAssessmentPayload
