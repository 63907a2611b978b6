/*
 * Turns a scope into a request in three stages: a plan of crops, the checking and encoding of each
 * crop, and the assembly of the payload. prepareWith runs them in order; the plan functions choose
 * pages, questions and kind, and preparePieces runs preparePiece for each crop on the thread pool.
 * Results are gathered in plan order, which becomes the order of the images. A broken rule throws
 * PreparationError, so no partial request is returned. The tasks hold references to the tables,
 * documents and screen on the caller's stack, so all of them must settle before the stack unwinds.
 */
#include "Zervikon/Cloud/CloudRequestPreparation.h"

#include "Platform/Tasks/Cancellation.h"
#include "Platform/Tasks/ClaimedWork.h"
#include "Zervikon/Cloud/CloudCropImaging_p.h"
#include "Zervikon/Cloud/CloudPreparationDocuments_p.h"
#include "Zervikon/Cloud/PersonalDataScreen.h"
#include "Zervikon/ExamPaper/ExamPaperRecognition.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QImage>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <memory>

namespace zv::CloudAssessmentPayload {

namespace {

using Case = PreparationError::Case;
[[noreturn]] void failPreparation(Case c) { throw PreparationError(c); }

const QRectF wholeUnitPage(0, 0, 1, 1);
const QRectF unitLowerHalf(0, 0.5, 1, 0.5);
// Page-text lines at least this sure are read for a printed exam-paper header. Calibrated for
// Tesseract, whose line confidence averages a printed label with the handwriting beside it (the
// "Naam:" line of a filled-in answer sheet reads at about 0.6).
constexpr float headerLineConfidence = 0.5f;
constexpr qsizetype maximumQuestions = 120;
// Bounds the selected pages of a linking task on their own; maximumImages later bounds these and
// the reference pieces together.
constexpr qsizetype maximumSelectedPages = 24;

// A text reader for one preparation, given the preparation's own stop (which also ends the work
// of later pieces once an earlier one has failed).
using ReaderFactory = std::function<TextReader(std::stop_token)>;

// The pages of the project, the first page of every set, and who owns each page.
struct PageTables {
    QSet<PageRef> all;
    QSet<PageRef> fronts;
    QHash<PageRef, QSet<QUuid>> owners;

    // None for a page without an owner as well as for one claimed by two or more students.
    std::optional<QUuid> soleOwner(const PageRef& page) const
    {
        const auto it = owners.constFind(page);
        if (it == owners.cend() || it->size() != 1)
            return std::nullopt;
        return *it->cbegin();
    }
    QSet<QUuid> ownersOf(const PageRef& page) const { return owners.value(page); }
};

PageTables pageTables(const Project& project)
{
    PageTables t;
    const QList<PageRef> pages = project.allPages();
    t.all = QSet<PageRef>(pages.cbegin(), pages.cend());
    // The copy without the teacher's manual sets yields the automatic sheets. A page counts as a
    // front when it comes first in an automatic sheet, in a current set or in its scan, so
    // regrouping pages by hand cannot take a front away from the check in privateCrop.
    Project automatic = project;
    automatic.manualLinkingSets.reset();
    automatic.ungroupedLinkingPages.reset();
    for (const QList<PageRef>& sheet : BookletSupport::linkingSheets(automatic))
        if (!sheet.isEmpty())
            t.fronts.insert(sheet.first());
    for (const QList<PageRef>& set : ManualLinkingSets::groups(project))
        if (!set.isEmpty())
            t.fronts.insert(set.first());
    for (const ScanFile& scan : project.scans) {
        const QList<PageRef> scanPages = scan.pages();
        if (!scanPages.isEmpty())
            t.fronts.insert(scanPages.first());
    }
    // Pages a student lists that are no longer in the project are skipped. A page listed by two
    // students gets two owners and then has no sole owner.
    for (const Student& student : project.students)
        for (const PageRef& page : student.pages)
            if (t.all.contains(page))
                t.owners[page].insert(student.id);
    return t;
}

// What the scope asks for, before the reference material.
struct Plan {
    Kind kind = Kind::linkQuestions;
    // Recognition uses the same kind as linking, so this flag is what leaves out the reference
    // pieces and permits an empty question list.
    bool recognition = false;
    QList<std::pair<QString, qint64>> questions; // project label, maximum points
    QList<Piece> pieces;
    std::optional<PriorCorrection> prior;
    std::optional<bool> additive;
};

QList<std::pair<QString, qint64>> allQuestions(const Project& project)
{
    QList<std::pair<QString, qint64>> questions;
    for (const Question& q : project.questions)
        questions.append({q.number, q.maxPoints});
    return questions;
}

void planLinking(const ScopeCase::Linking& scope, const Project& project, const PageTables& t, Plan& plan)
{
    // No selection means every page of the project, which must then also stay within the page
    // limit.
    const QSet<PageRef> selection = scope.selectedPages.value_or(t.all);
    if (selection.isEmpty())
        failPreparation(Case::emptyScope);
    for (const PageRef& page : selection)
        if (!t.all.contains(page))
            failPreparation(Case::unavailableImage);
    if (selection.size() > maximumSelectedPages)
        failPreparation(Case::limitExceeded);
    plan.questions = allQuestions(project);
    for (const QList<PageRef>& set : ManualLinkingSets::groups(project)) {
        QList<PageRef> selected;
        for (const PageRef& page : set)
            if (selection.contains(page))
                selected.append(page);
        if (selected.isEmpty())
            continue;
        const std::optional<QUuid> owner = t.soleOwner(selected.first());
        if (!owner)
            failPreparation(Case::unassignedPages);
        // The whole set is checked, not just the selected pages: with page 1 selected and page 2
        // of its set owned by another student, the task is refused.
        for (const PageRef& page : set)
            if (t.ownersOf(page) != QSet<QUuid>{*owner})
                failPreparation(Case::unassignedPages);
        // A fresh identifier for each set tells the receiver which pages belong together without
        // using the student's own identifier.
        const QUuid group = QUuid::createUuid();
        for (const PageRef& page : selected)
            plan.pieces.append(Piece{Source::student(page), wholeUnitPage, group, std::nullopt});
    }
    // A selected page that no set contains would otherwise be dropped silently; 4 pieces for 5
    // selected pages is refused here.
    if (plan.pieces.size() != selection.size())
        failPreparation(Case::unavailableImage);
    plan.kind = Kind::linkQuestions;
}

void planRecognition(const ScopeCase::RecognitionSources& scope, const Project& project, const PageTables& t, Plan& plan)
{
    if (scope.sources.isEmpty())
        failPreparation(Case::emptyScope);
    if (scope.sources.size() > maximumImages)
        failPreparation(Case::limitExceeded);
    plan.questions = allQuestions(project);
    QList<std::pair<QString, Source>> ordered;
    for (const Source& source : scope.sources)
        ordered.append({sourceKey(source), source});
    // The keys sort exam pages first, then solution pages, then student work, each by page number,
    // so the order does not depend on how the scope lists its sources.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, source] : ordered) {
        // Only student pages need an owner. A page outside the project and one with no or several
        // owners fail alike.
        if (source.kind == Source::Kind::student && (!t.all.contains(source.page) || !t.soleOwner(source.page)))
            failPreparation(Case::unassignedPages);
        plan.pieces.append(Piece{source, wholeUnitPage, std::nullopt, std::nullopt});
    }
    plan.kind = Kind::linkQuestions;
    plan.recognition = true;
}

// Gives a placement only when it can be drawn: it has an origin on the page, and its page holds a
// part of this answer. Otherwise reviewOverlay falls back to the first part's page.
std::optional<ScorePlacement> answerScorePlacement(const Student& student, const QString& number,
                                                   const ScanQuestionRange& range)
{
    if (!student.scorePlacements)
        return std::nullopt;
    const auto it = student.scorePlacements->constFind(number);
    if (it == student.scorePlacements->cend() || !it->origin)
        return std::nullopt;
    const QPointF origin = *it->origin;
    // The negated form also refuses NaN coordinates.
    if (!(origin.x() >= 0 && origin.x() <= 1 && origin.y() >= 0 && origin.y() <= 1))
        return std::nullopt;
    if (std::none_of(range.parts.cbegin(), range.parts.cend(), [&](const ScanFragment& p) { return p.page == it->page; }))
        return std::nullopt;
    return *it;
}

void planAnswer(const GradeTarget& target, bool reviewing, const Project& project, const PageTables& t, Plan& plan)
{
    const auto student = std::find_if(project.students.cbegin(), project.students.cend(),
                                      [&](const Student& s) { return s.id == target.studentID; });
    const auto question = std::find_if(project.questions.cbegin(), project.questions.cend(),
                                       [&](const Question& q) { return q.number == target.questionNumber; });
    if (student == project.students.cend() || question == project.questions.cend())
        failPreparation(Case::missingAnswer);

    // A method chosen for this target goes before the one the project gives for the student and
    // question.
    const GradingMethod method =
        target.chosenMethod.value_or(project.gradingMethodFor(*student, question->number, target.defaultGradingMethod));
    // For another method the field stays unset instead of becoming false.
    if (method == GradingMethod::additive)
        plan.additive = true;

    // The student's pages are collected in the order of the sets, not in the order of the
    // student's own list, before the answer's range is looked up in them.
    const QSet<PageRef> own(student->pages.cbegin(), student->pages.cend());
    QList<PageRef> pages;
    for (const QList<PageRef>& set : ManualLinkingSets::groups(project))
        for (const PageRef& page : set)
            if (own.contains(page))
                pages.append(page);
    const std::optional<ScanQuestionRange> range =
        studentQuestionPlacement(project, *student, pages).linkedRange(question->number);
    if (!range || range->parts.isEmpty())
        failPreparation(Case::missingAnswer);

    plan.questions = {{question->number, question->maxPoints}};

    if (reviewing) {
        // For a maximum of 5, awarded points 0 to 5 pass and 6 counts as no usable correction. A
        // negative maximum is treated as 0. The test comes before the not-attempted flag, so it
        // applies to those questions too.
        const std::optional<qint64> awarded = student->awardedPoints(question->number);
        if (!awarded || *awarded < 0 || *awarded > std::max<qint64>(question->maxPoints, 0))
            failPreparation(Case::missingCorrection);
        plan.prior = student->isNotAttempted(question->number) ? PriorCorrection{std::nullopt, true}
                                                               : PriorCorrection{*awarded, false};
    }

    // All parts of the answer share one group, so that they can be read as a single answer.
    const QUuid group = QUuid::createUuid();
    const std::optional<ScorePlacement> placement = answerScorePlacement(*student, question->number, *range);
    for (const ScanFragment& part : range->parts) {
        // The page must belong to this student and nobody else; a page shared with a second
        // student is refused even though this student owns it.
        if (t.ownersOf(part.page) != QSet<QUuid>{student->id})
            failPreparation(Case::unassignedPages);
        Piece piece{Source::student(part.page), part.bounds, group, std::nullopt};
        if (reviewing)
            piece.overlay = reviewOverlay(*student, *question, *range, part, *plan.prior, placement, project);
        plan.pieces.append(piece);
    }
    plan.kind = reviewing ? Kind::reviewQuestion : Kind::gradeQuestion;
}

// The expected questions, and their sent numbers mapped to the project labels.
QList<ExpectedQuestion> expectedQuestions(const Plan& plan, QMap<QString, QString>& labels)
{
    // One to four digits and at most one letter: " 12B " becomes "12b" and passes, "12ab" fails.
    // The end anchor \z also refuses a trailing line break, which $ would accept.
    static const QRegularExpression labelForm(QStringLiteral("\\A[0-9]{1,4}[a-z]?\\z"));
    QList<ExpectedQuestion> expected;
    for (const auto& [label, maximum] : plan.questions) {
        const QString number = label.trimmed().toLower();
        if (!labelForm.match(number).hasMatch() || maximum < 0 || maximum > 100)
            failPreparation(Case::questionLabels);
        expected.append(ExpectedQuestion{number, maximum});
    }
    // Only recognition may go without questions, as it can run before a project has any.
    if ((expected.isEmpty() && !plan.recognition) || expected.size() > maximumQuestions)
        failPreparation(Case::questionLabels);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Duplicates are sought after normalising: "3A" and "3a" both become "3a", and an answer
        // for that number could not be traced to one label. The two lists share their indices
        // because the loop above appends or throws for each question.
        if (labels.contains(expected[i].number))
            failPreparation(Case::questionLabels);
        labels.insert(expected[i].number, plan.questions[i].first);
    }
    return expected;
}

// --- One piece ---------------------------------------------------------------------------------

struct Shared {
    const Project& project;
    const PageTables& tables;
    LocalDocuments& documents;
    const PersonalDataScreen& screen;
    Kind kind;
    // Set once the request comes near its byte limit: images are then compressed fully.
    std::shared_ptr<std::atomic<bool>> compressFully = std::make_shared<std::atomic<bool>>(false);
};

struct PieceResult {
    Image image;
    LocalImageLocation location;
    std::optional<QList<PDFTextBox>> textBoxes;
    bool fullyCompressed = false;
};

// A region set by hand wins over the one found by recognition, and none is given when neither
// exists.
std::optional<QRectF> nameRegion(const Project& project, const PageRef& page)
{
    if (project.manualNameRegions) {
        const auto it = project.manualNameRegions->constFind(page);
        if (it != project.manualNameRegions->cend())
            return *it;
    }
    const auto analysis = project.ocr.constFind(page);
    if (analysis != project.ocr.cend()) {
        if (analysis->examHeader && analysis->examHeader->name)
            return *analysis->examHeader->name;
        return std::nullopt;
    }
    return std::nullopt;
}

bool insideTopHalf(const QRectF& r) { return r.left() >= 0 && r.top() >= 0 && r.right() <= 1 && r.bottom() <= 0.5; }

// The crop of a student page that may be sent, after the rules of its private top half.
QRectF privateCrop(const Shared& s, const PageRef& page, const QRectF& crop, const QList<PDFTextBox>& pageText)
{
    // Any one of four signs makes the top half private: a printed header with a name, a full name
    // on a line there, a confirmed front, or a name region lying in it. Linking then sends the
    // lower half only, while an answer that starts above the middle is refused.
    const std::optional<bool> front = s.documents.physicalFront(page);
    const std::optional<QRectF> region = nameRegion(s.project, page);
    // Only the header search is limited to the surer lines. The search for full names below uses
    // every line, because a doubtful reading can still reveal a name.
    QList<PDFTextBox> sure;
    for (const PDFTextBox& line : pageText)
        if (line.confidence >= headerLineConfidence)
            sure.append(line);
    const std::optional<ExamPaperHeader> header = ExamPaperRecognition::header(sure);

    const bool privateTop =
        (header && header->name)
        || std::any_of(pageText.cbegin(), pageText.cend(),
                       [&](const PDFTextBox& line) { return insideTopHalf(line.bounds) && s.screen.hasFullName(line.text); })
        || front == true || (region && isUnitRect(*region) && insideTopHalf(*region));

    QRectF result = crop;
    if (!privateTop) {
        // A page that starts a set, but lies in no confirmed sheet and shows no private top, might
        // be a front whose name was not read, so it is refused. A page confirmed as not the front
        // passes.
        if (!front && s.tables.fronts.contains(page))
            failPreparation(Case::unknownFront);
    } else if (s.kind == Kind::linkQuestions) {
        // A whole page (0, 0, 1, 1) becomes (0, 0.5, 1, 0.5).
        result = crop.intersected(unitLowerHalf);
    } else {
        // Refused and not cut, because cutting would silently drop part of the answer: a crop
        // starting at 0.4 would lose its first tenth of the page.
        if (!(crop.top() >= 0.5))
            failPreparation(Case::answerInPrivateArea);
        result = crop.intersected(unitLowerHalf);
    }
    // Applies whether or not the top was private, so a name region in the lower half that touches
    // the crop also stops the request, as does a region that is no valid unit rectangle.
    if (region && (!isUnitRect(*region) || region->intersects(result)))
        failPreparation(Case::sensitiveText);
    return result;
}

Role roleOf(const Source& source)
{
    switch (source.kind) {
    case Source::Kind::student: return Role::work;
    case Source::Kind::exam: return Role::exam;
    case Source::Kind::solution: return Role::solution;
    }
    return Role::work;
}

// Runs on a pool thread for one crop. Student pages are read whole first, because the private area
// is decided from text that may lie outside the crop; the crop itself is then screened, and only
// after that is the PNG made.
PieceResult preparePiece(const Shared& s, const Piece& piece, const TextReader& read)
{
    RenderedPage rendered;
    {
        // The handle lives just for the rendering, so its document is free for another piece
        // during the slower reading and encoding.
        const LocalDocuments::PageHandle handle = s.documents.page(piece.source);
        rendered = render(handle.page());
    }
    QRectF crop = piece.crop;
    std::optional<QList<PDFTextBox>> pageText;
    if (piece.source.kind == Source::Kind::student) {
        pageText = read(rendered.bitmap);
        crop = privateCrop(s, piece.source.page, piece.crop, *pageText);
    }
    CutBitmap cropped = cut(rendered.bitmap, crop);
    // Frees the full-page bitmap before the remaining steps, since many pieces can be in memory at
    // once.
    rendered.bitmap = QImage();
    // An uncut student page has already been read, so its text is used again. Reference pieces
    // have no page text and are read here, which screens them as well.
    const QList<PDFTextBox> cropText =
        cropped.crop == wholeUnitPage && pageText ? *pageText : read(cropped.bitmap);
    if (s.screen.containsPersonalData(cropText))
        failPreparation(Case::sensitiveText);
    if (containsBarcode(cropped.bitmap))
        failPreparation(Case::sensitiveText);
    QImage toSend = cropped.bitmap;
    if (piece.overlay && !piece.overlay->isEmpty()) {
        // Typed comments are screened as text, which does not depend on how well they can be read
        // back from pixels. The finished picture is then read again, because it is what gets sent
        // and the drawn ink changes it.
        const QStringList comments = piece.overlay->comments();
        if (std::any_of(comments.cbegin(), comments.cend(), [&](const QString& c) { return s.screen.isSensitive(c); }))
            failPreparation(Case::sensitiveText);
        toSend = reviewComposite(cropped.bitmap, cropped.crop, rendered.pointSize, *piece.overlay);
        if (s.screen.containsPersonalData(read(toSend)))
            failPreparation(Case::sensitiveText);
    }
    PieceResult result;
    result.image.role = roleOf(piece.source);
    // Read once into the result, so that the level used and the level recorded agree even if the
    // flag is set by the gathering thread in between.
    result.fullyCompressed = s.compressFully->load();
    result.image.data = encodePNG(toSend, result.fullyCompressed ? maximumPNGCompression : fastPNGCompression);
    // An image over its limit at the fast level gets every chance before it is refused.
    if (result.image.data.size() > maximumImageBytes && !result.fullyCompressed) {
        result.image.data = encodePNG(toSend, maximumPNGCompression);
        result.fullyCompressed = true;
    }
    // The cropped size also holds for a picture with an overlay, as reviewComposite keeps the
    // pixel size.
    result.image.width = cropped.bitmap.width();
    result.image.height = cropped.bitmap.height();
    result.image.groupID = piece.groupID;
    // Keeps both the crop actually cut and the one planned; they differ when the private half was
    // taken off.
    result.location = LocalImageLocation{piece.source, cropped.crop, piece.crop};
    if (piece.source.kind == Source::Kind::student)
        result.textBoxes = cropText;
    return result;
}

// The PNGs of the images at maximum compression, side by side on the pool.
void compressFully(QList<PieceResult*> results)
{
    // All jobs are started before the first result is awaited. Each holds its own copy of the PNG
    // bytes, so replacing the data of one result cannot disturb a running job.
    QList<std::shared_ptr<ClaimedWork<QByteArray>>> work;
    for (PieceResult* r : results)
        work.append(startOnPool<QByteArray>([png = r->image.data] { return recompressPNG(png); }));
    for (qsizetype i = 0; i < results.size(); ++i) {
        results[i]->image.data = work[i]->take();
        results[i]->fullyCompressed = true;
    }
}

QList<PieceResult> preparePieces(const Shared& s, const QList<Piece>& pieces, const ReaderFactory& reader,
                                 std::stop_token stop)
{
    // A stop source of its own lets one failed piece end the others without touching the caller's
    // token; the callback passes the caller's stop on to it.
    std::stop_source ownStop;
    const std::stop_callback forward(stop, [&ownStop] { ownStop.request_stop(); });
    const TextReader read = reader(ownStop.get_token());
    const std::stop_token pieceStop = ownStop.get_token();

    QList<std::shared_ptr<ClaimedWork<PieceResult>>> tasks;
    // The tasks capture the shared data, the piece and the reader by reference, so this function
    // may not leave while one is still running.
    for (const Piece& piece : pieces)
        tasks.append(startOnPool<PieceResult>([&s, &piece, &read, pieceStop] {
            throwIfCancelled(pieceStop);
            return preparePiece(s, piece, read);
        }));

    QList<PieceResult> results;
    qint64 total = 0;
    std::exception_ptr failure;
    // Results are taken in plan order, so of several failing pieces the earliest in the plan is
    // the one reported, even if a later one failed sooner.
    for (qsizetype i = 0; i < tasks.size() && !failure; ++i) {
        try {
            throwIfCancelled(stop);
            results.append(tasks[i]->take());
            PieceResult& r = results.last();
            // A piece may have been encoded at the fast level just before the flag was set; it is
            // compressed again before its size is counted.
            if (s.compressFully->load() && !r.fullyCompressed)
                compressFully({&r});
            total += r.image.data.size();
            // exchange returns the former value, so this block runs at most once. The total is
            // then counted anew from the smaller images, and only that new total can lead to a
            // refusal below.
            if (total > maximumTotalImageBytes && !s.compressFully->exchange(true)) {
                // Near the limit every image is compressed as far as PNG goes before anything is
                // refused; later pieces compress fully from here on.
                QList<PieceResult*> taken;
                for (PieceResult& earlier : results)
                    if (!earlier.fullyCompressed)
                        taken.append(&earlier);
                compressFully(taken);
                total = 0;
                for (const PieceResult& earlier : results)
                    total += earlier.image.data.size();
            }
            if (r.image.data.size() > maximumImageBytes || total > maximumTotalImageBytes)
                failPreparation(Case::limitExceeded);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // Waiting pieces are told to stop, and every task is settled before anything is thrown,
        // because they still refer to this stack. If the caller asked to stop, that is reported in
        // place of whatever failure came first.
        ownStop.request_stop();
        for (const auto& task : tasks)
            task->settle();
        // A later piece stopped by this failure reports it, not its own cancellation.
        if (stop.stop_requested())
            throw CancellationError();
        std::rethrow_exception(failure);
    }
    return results;
}

Prepared prepareWith(const Project& project, const Scope& scope, const ReaderFactory& reader, std::stop_token stop)
{
    const PageTables tables = pageTables(project);
    Plan plan;
    if (const auto* linking = std::get_if<ScopeCase::Linking>(&scope))
        planLinking(*linking, project, tables, plan);
    else if (const auto* recognition = std::get_if<ScopeCase::RecognitionSources>(&scope))
        planRecognition(*recognition, project, tables, plan);
    else if (const auto* grading = std::get_if<ScopeCase::Grading>(&scope))
        planAnswer(grading->target, false, project, tables, plan);
    else if (const auto* reviewing = std::get_if<ScopeCase::Reviewing>(&scope))
        planAnswer(reviewing->target, true, project, tables, plan);

    Prepared prepared;
    // Labels and points are checked before any PDF is opened, so a wrong label fails without
    // rendering work.
    const QList<ExpectedQuestion> expected = expectedQuestions(plan, prepared.questionLabels);
    // These are the project's labels as written, not the normalised numbers, since they are
    // compared with the questions of the project.
    QSet<QString> labels;
    for (const auto& [label, maximum] : plan.questions)
        labels.insert(label);
    QList<Question> referenceQuestions;
    for (const Question& q : project.questions)
        if (labels.contains(q.number))
            referenceQuestions.append(q);

    LocalDocuments documents(project);
    // Reference pieces follow the student work. Recognition sends only the sources it was given.
    if (!plan.recognition)
        plan.pieces += referencePieces(referenceQuestions, plan.kind, documents);
    if (plan.pieces.size() > maximumImages)
        failPreparation(Case::limitExceeded);

    const PersonalDataScreen screen(project);
    // Holds references to the locals above, which is sound because preparePieces returns or throws
    // only after its tasks have finished.
    const Shared shared{project, tables, documents, screen, plan.kind};
    QList<PieceResult> results = preparePieces(shared, plan.pieces, reader, stop);

    // A stop that arrives after the last piece was taken is still honoured before the payload is
    // built.
    throwIfCancelled(stop);
    Request& request = prepared.payload;
    request.schemaVersion = 1;
    request.requestID = QUuid::createUuid();
    request.kind = plan.kind;
    request.questions = expected;
    request.priorCorrection = plan.prior;
    request.additive = plan.additive;
    for (PieceResult& r : results) {
        // The new identifier links the image to its location and text, which are kept beside the
        // payload and not in it. The image is moved last because its identifier is needed as the
        // key before that.
        r.image.id = QUuid::createUuid();
        prepared.locations.insert(r.image.id, r.location);
        if (r.textBoxes)
            prepared.textBoxes.insert(r.image.id, *r.textBoxes);
        request.pages.append(std::move(r.image));
    }
    // A project without the flag counts as real work, not as a synthetic fixture.
    prepared.isSyntheticFixture = project.cloudTrialFixture.value_or(false);
    try {
        prepared.seal();
    } catch (const json::EncodeError&) {
        // Left unsealed: its digest is then empty and matches no approval.
    }
    return prepared;
}

} // namespace

Prepared prepare(const Project& project, const Scope& scope, std::stop_token stop)
{
    // The built-in reader is bound to the preparation's own stop, so a failure in one piece can
    // also interrupt text recognition in another.
    return prepareWith(
        project, scope,
        [](std::stop_token own) -> TextReader { return [own](const QImage& bitmap) { return recognizeText(bitmap, own); }; },
        stop);
}

Prepared prepare(const Project& project, const Scope& scope, const TextReader& inspectText, std::stop_token stop)
{
    // The given reader does not receive the stop, so a reading under way runs to its end before
    // the preparation can fail or be cancelled. It is called from several pool threads at once.
    return prepareWith(project, scope, [&inspectText](std::stop_token) { return inspectText; }, stop);
}

// Page numbers are padded to eight digits so that text order equals page order: page 2 gives
// "exam/00000002", which sorts before "exam/00000010". Without padding, 10 would come before 2.
QString sourceKey(const Source& source)
{
    switch (source.kind) {
    case Source::Kind::exam: return QString::asprintf("exam/%08lld", qlonglong(source.pageIndex));
    case Source::Kind::solution: return QString::asprintf("solution/%08lld", qlonglong(source.pageIndex));
    case Source::Kind::student: break;
    }
    return QStringLiteral("work/") + source.page.scanID.toString(QUuid::WithoutBraces).toUpper()
           + QString::asprintf("/%08lld", qlonglong(source.page.pageIndex));
}

} // namespace zv::CloudAssessmentPayload
