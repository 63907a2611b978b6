#pragma once
// The pieces of request preparation and what they are cut from: one crop to send per piece, the
// PDFs of one preparation (opened on first use, one document per concurrent reader), the pieces
// taken from the exercise and solution PDFs, and the overlay of the teacher's own marks and score
// drawn over each crop of an answer under a second corrector's review.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Model/ScanQuestionRange.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/PDF/PDFExportRecords.h"
#include "Platform/Pdf/PdfDocument.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>

namespace zv {
struct Project;
}

namespace zv::CloudAssessmentPayload {

// What is drawn over a crop of an answer under review: the teacher's marks of the question on the
// crop's page, and its score label on the answer's score page only.
struct ReviewOverlay {
    QList<PDFExportMark> marks;
    QList<PDFExportScore> scores;

    // The texts the overlay would draw: the marks' comments in order, then the scores' comments.
    QStringList comments() const;
    bool isEmpty() const { return marks.isEmpty() && scores.isEmpty(); }
    friend bool operator==(const ReviewOverlay&, const ReviewOverlay&) = default;
};

// One crop to send: a page, the part of it in unit page coordinates, the group it belongs to
// (pages of one set or parts of one answer; none on reference pieces and text-recognition
// pieces) and, on the pieces of a review request, the overlay drawn over it.
struct Piece {
    Source source;
    QRectF crop;
    std::optional<QUuid> groupID;
    std::optional<ReviewOverlay> overlay;
    friend bool operator==(const Piece&, const Piece&) = default;
};

// The PDFs of one preparation. Documents open on first use and stay open for the preparation; a
// scan that does not open is tried again next time. Several threads may read pages at once: each
// page handle holds a document of its own while it lives, so renders of one PDF run side by side.
class LocalDocuments {
public:
    // Fails with unavailableImage when two scans share an identifier.
    explicit LocalDocuments(const Project& project);
    ~LocalDocuments();
    LocalDocuments(const LocalDocuments&) = delete;
    LocalDocuments& operator=(const LocalDocuments&) = delete;

    // A page, holding its document until it is dropped.
    class PageHandle {
    public:
        PageHandle(PageHandle&&) noexcept = default;
        PageHandle& operator=(PageHandle&&) = delete;
        ~PageHandle();
        const pdf::Page& page() const { return page_; }

    private:
        friend class LocalDocuments;
        PageHandle(LocalDocuments* owner, QString key, pdf::Document document, pdf::Page page)
            : owner_(owner), key_(std::move(key)), document_(std::move(document)), page_(std::move(page))
        {
        }
        LocalDocuments* owner_ = nullptr;
        QString key_;
        pdf::Document document_;
        pdf::Page page_;
    };

    // The page of a source; fails with unavailableImage when its PDF is missing or does not open,
    // or the page index lies outside it.
    PageHandle page(const Source& source);
    // True for the front of a confirmed exam sheet, false for another page of one, none when the
    // scan has no confirmed sheet holding the page.
    std::optional<bool> physicalFront(const PageRef& page) const;
    // The page count of the exercise or solution PDF; none without that PDF; fails with
    // unavailableImage when it does not open or has no pages.
    std::optional<int> referencePageCount(InputKind kind);

private:
    std::optional<pdf::Document> acquire(const QString& key, const QByteArray* bytes, bool referenceDocument);
    void release(const QString& key, pdf::Document document);

    QHash<QUuid, ScanFile> scans_;
    std::optional<QByteArray> exerciseData_;
    std::optional<QByteArray> solutionData_;
    std::mutex mutex_;
    // Opened documents not in use, and the page counts of the reference PDFs.
    QHash<QString, QList<pdf::Document>> idle_;
    QHash<QString, int> pageCounts_;
};

// The pieces of the reference PDFs for the reference questions of a request of `kind`: the whole
// solution (required for grading and reviewing), then the questions' saved frames on the exercise
// (for linking one crop per page, the union of the frames, or the whole exercise when a question
// has none). Fails with missingSolution, limitExceeded or unavailableImage.
QList<Piece> referencePieces(const QList<Question>& questions, Kind kind, LocalDocuments& documents);

// The overlay of one part of an answer under review: the student's paper marks of the question on
// the part's page and, on the score page (the placement's, else the first part's), the score label
// with the prior correction.
ReviewOverlay reviewOverlay(const Student& student, const Question& question, const ScanQuestionRange& range,
                            const ScanFragment& part, const PriorCorrection& prior,
                            const std::optional<ScorePlacement>& placement, const Project& project);

// The crop bitmap with the overlay drawn over it as on the page: `crop` is the actual crop in unit
// page coordinates, `pageSize` the page in points. Same pixel size; fails with unavailableImage.
QImage reviewComposite(const QImage& bitmap, const QRectF& crop, QSizeF pageSize, const ReviewOverlay& overlay);

} // namespace zv::CloudAssessmentPayload
