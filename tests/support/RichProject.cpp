/*
 * Builds one Project in memory with a wide spread of its fields filled, and with values that are
 * easily lost on the way: accents, quotes, line breaks, very large and negative numbers, empty
 * collections. The parts refer to one another through the ids made here and through the question
 * numbers "1" and "2a". Records are copied into their owners, so each must be complete before it
 * is handed on: the scan and questions come first, then the student, the page analyses, and the
 * project's own settings.
 */
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

namespace zv::test {

namespace {

// The kind is assigned even when it is std::nullopt, so the caller's choice replaces whatever
// `create` set.
ErrorMark markAt(const QString& question, const PageRef& page, double x, double y, std::optional<CorrectionMarkKind> kind)
{
    ErrorMark m = ErrorMark::create(question, page, x, y);
    m.kind = kind;
    return m;
}

} // namespace

// The ids are new on each call, so two projects from here are never equal; keep one and compare
// against that.
Project richProject()
{
    Project p;
    const QUuid scanID = QUuid::createUuid();
    ScanFile scan(scanID, QStringLiteral("scans 4B.pdf"), blankPdf(4));
    // Page indices count from 0: the four pages form two booklets of two.
    scan.bookletPageGroups = QList<QList<qint64>>{{0, 1}, {2, 3}};
    OverprintSheet sheet;
    sheet.front = {1, 0, QRectF(0, 0, 1190.55, 841.89), 90};
    // The front gives all four values and the back leaves the last two unset, so one sheet holds
    // both forms.
    sheet.back = OverprintSide{2, 3, std::nullopt, std::nullopt};
    scan.overprintSheets = QList<OverprintSheet>{sheet};
    // Page 3 is also in the second booklet and on the sheet's back, so a removed page is still
    // referred to elsewhere.
    scan.removedPageIndices = QSet<qint64>{3};
    p.scans.append(scan);

    const PageRef page0{scanID, 0}, page1{scanID, 1};

    Question q1;
    q1.id = QUuid::createUuid();
    q1.number = QStringLiteral("1");
    q1.maxPoints = 3;
    q1.category = QStringLiteral("R");
    q1.solutionPage = 0;
    q1.solutionRegions = QMap<qint64, QRectF>{{2, QRectF(0, 0.1, 1, 0.4)}};
    q1.suppressedExercisePages = QSet<qint64>{1, 4};
    q1.exerciseParts = QList<ReferenceFragment>{{0, QRectF(0.1, 0.2, 0.8, 0.3)}};
    q1.exerciseFrameOrigin = Question::ReferenceFrameOrigin::manual;
    // Only the id, number and maximum are set, as a contrast to the first question with its
    // regions and parts.
    Question q2;
    q2.id = QUuid::createUuid();
    q2.number = QStringLiteral("2a");
    q2.maxPoints = 2;
    p.questions = {q1, q2};

    Student s;
    s.id = QUuid::createUuid();
    s.name = QStringLiteral("Zoë van den Berg");
    // Scores are keyed by question number, not by id, so these texts must match the numbers above.
    // The 0 for "2a" is a score that was entered, not a missing one.
    s.scores = {{QStringLiteral("1"), 2}, {QStringLiteral("2a"), 0}};
    s.pages = {page0, page1};
    s.questionPages = {{QStringLiteral("1"), page0}};
    s.questionHalves = {{QStringLiteral("1"), 0}};
    // This mark is copied into the student's marks and into both bases below, and the note refers
    // to its id; set its fields before those uses.
    ErrorMark cross = markAt(QStringLiteral("1"), page0, 0.25, 0.5, CorrectionMarkKind::deduction);
    // The quotes and the line break need escaping in many text formats.
    cross.comment = QStringLiteral("Teken \"fout\"\nregel 2");
    cross.commentOrigin = QPointF(0.3, 0.55);
    cross.commentPlacedAt = Timestamp{787654321.125};
    ErrorMark tick = markAt(QStringLiteral("2a"), page1, 0.5, 0.5, CorrectionMarkKind::addition);
    // The largest 64-bit value, 18446744073709551615: a double or a signed 64-bit integer cannot
    // hold it exactly.
    tick.creationOrder = std::numeric_limits<quint64>::max();
    ErrorMark legacy = markAt(QStringLiteral("1"), page0, 0.7, 0.2, std::nullopt);
    s.marks = {cross, tick, legacy};
    ErrorMark note = markAt(QStringLiteral("1"), page1, 0.1, 0.1, std::nullopt);
    note.noteOnly = true;
    // The note is tied to the deduction by id alone; it stands on page1, the deduction on page0.
    note.sourceStrikeID = cross.id;
    s.followThroughNotes = QList<ErrorMark>{note};
    s.questionNotes = QList<ErrorMark>{};
    s.questionAnchors = QMap<QString, QRectF>{{QStringLiteral("1"), QRectF(0.05, 0.2, 0.05, 0.02)}};
    // Describes the question by a start, an end, side bounds and fragments. The fragment on page0
    // agrees with the start: it begins at 0.2 and is 0.8 high, so it reaches the bottom at 1.
    QuestionBoundaryOverride legacyOverride;
    legacyOverride.start = QuestionBoundaryPosition{page0, 0.2, std::nullopt};
    legacyOverride.end = QuestionBoundaryPosition{page1, 0.4, 0.5};
    legacyOverride.sides = QMap<PageRef, QuestionSideBounds>{{page0, QuestionSideBounds{}}, {page1, QuestionSideBounds{0.1, 0.9}}};
    legacyOverride.fragments = QMap<PageRef, QRectF>{{page0, QRectF(0, 0.2, 1, 0.8)}};
    // The other form of an override: a list of parts only, with no start or end.
    QuestionBoundaryOverride partsOverride;
    partsOverride.parts = QList<ScanFragment>{{page1, QRectF(0, 0, 1, 0.4)}};
    s.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{{QStringLiteral("1"), legacyOverride},
                                                                          {QStringLiteral("2a"), partsOverride}};
    // The same question also has a score of 0 and a mark, so the three occur together.
    s.notAttempted = QSet<QString>{QStringLiteral("2a")};
    // Assigned without entries, beside the filled set above.
    s.missingWorkQuestions = QSet<QString>{};
    s.scorePlacements = QMap<QString, ScorePlacement>{{QStringLiteral("1"), ScorePlacement{page0, QPointF(0.9, 0.2), 0.92}}};
    s.scoreComments = QMap<QString, ScoreComment>{{QStringLiteral("1"), ScoreComment{QStringLiteral("Goed"), std::nullopt, page0, Timestamp{1.5}}}};
    s.questionGradingMethods = QMap<QString, GradingMethod>{{QStringLiteral("2a"), GradingMethod::additive}};
    s.curlOrderStates = QMap<QString, CurlOrderState>{{QStringLiteral("2a"), CurlOrderState{std::numeric_limits<quint64>::max(), true}}};
    SecondCorrection second;
    // The basis repeats the student's state for question 1: the 2 is the score above and `cross`
    // is its deduction. The maximum of 3 below equals the question's own; change them together.
    second.basis = {2, false, {cross}, ScoreComment{QStringLiteral("Goed")}};
    second.parts = {{page0, QRectF(0, 0.2, 1, 0.3)}};
    second.maximum = 3;
    second.explanation = markAt(QStringLiteral("1"), page0, 0.5, 0.3, std::nullopt);
    second.revision = SecondCorrection::Revision{3, false, {}};
    second.proposedGradingMethod = GradingMethod::deductive;
    s.secondCorrections = QMap<QString, SecondCorrection>{{QStringLiteral("1"), second}};
    AutomaticGradingProposal proposal;
    proposal.id = QUuid::createUuid();
    // A full copy of the question, so later changes to `q1` would not reach the proposal.
    proposal.question = q1;
    proposal.style = GradingMethod::deductive;
    proposal.parts = {{page0, QRectF(0, 0.2, 1, 0.3)}};
    // Unlike the basis of the second correction, this one has no comment and does name a grading
    // method.
    proposal.basis = {2, false, {cross}, std::nullopt, GradingMethod::deductive};
    proposal.scanHashes = {{scanID, QStringLiteral("ab").repeated(32)}};
    proposal.exerciseHash = QStringLiteral("cd").repeated(32);
    proposal.revision = {1, false, {tick}};
    s.automaticGradingProposals = QMap<QString, AutomaticGradingProposal>{{QStringLiteral("1"), proposal}};
    s.examPaperAnnotationCenters = QMap<PageRef, QMap<ExamPaperAnnotationKind, QPointF>>{
        {page0, {{ExamPaperAnnotationKind::total, QPointF(0.1, 0.05)}, {ExamPaperAnnotationKind::footer, QPointF(0.5, 0.97)}}}};
    s.generalComment = QStringLiteral("Netjes gewerkt.");
    s.generalCommentProposal = QStringLiteral("Voorstel");
    s.generalCommentProposalWasPartial = false;
    s.generalCommentModels = QSet<LocalRecognitionModel>{LocalRecognitionModel::qwen, LocalRecognitionModel::ocr};
    // One entry is negative, so the sign has to be kept.
    s.generalCommentResetScores = QMap<QString, qint64>{{QStringLiteral("1"), 2}, {QStringLiteral("2a"), -1}};
    // A student with a name and a status but no pages, scores or marks.
    Student absent;
    absent.id = QUuid::createUuid();
    absent.name = QStringLiteral("Émile Dupré");
    absent.assignmentStatus = StudentAssignmentStatus::makeup;
    // The list holds copies: from here on `s` is only read, for its id and name.
    p.students = {s, absent};

    PageAnalysis analysis;
    analysis.text = QStringLiteral("Naam: Zoë\nOpgave 1");
    // The box repeats the first line of the page text.
    analysis.boxes = QList<PDFTextBox>{{QStringLiteral("Naam: Zoë"), 0.93f, QRectF(0.3, 0.08, 0.4, 0.02)}};
    analysis.name = s.name;
    analysis.suggestedNames = QList<QString>{s.name};
    analysis.questions = {{QStringLiteral("1"), 0}};
    analysis.cloudQuestionBounds = QMap<QString, QList<QRectF>>{{QStringLiteral("1"), {QRectF(0, 0.2, 1, 0.3)}}};
    analysis.recognizedQuestionEnds = QMap<QString, double>{{QStringLiteral("1"), 0.5}};
    analysis.nameSearchComplete = true;
    analysis.questionRecognitionModels = QSet<LocalRecognitionModel>{LocalRecognitionModel::rules};
    ExamPaperHeader header;
    header.grade = QRectF(0.85, 0.03, 0.1, 0.05);
    analysis.examHeader = header;
    analysis.scoreMarginLineX = 0.885;
    p.ocr.insert(page0, analysis);
    // The page has an entry with nothing in it, which differs from a page that has no entry.
    p.ocr.insert(page1, PageAnalysis{});

    p.gradingMethod = GradingMethod::additive;
    p.windowFrame = QRectF(10, 20, 1200, 800);
    ProjectWorkspaceResume resume;
    resume.step = WorkStep::marking;
    ProjectWorkspaceResume::Position position;
    position.student = s.id;
    position.scanPage = page1;
    position.horizontal = true;
    resume.positions.insert(QStringLiteral("marking"), position);
    resume.sidebarWidth = 280.5;
    // Holds fractions, a negative number and a zero.
    resume.overprintCalibration = OverprintCalibration{0.5, -1, 0, 2.25};
    p.workspaceResume = resume;
    // The viewport names its page by the key text that `workspacePageKey` gives, not by a PageRef.
    p.workspacePDFViews = PDFViewMap{{QStringLiteral("analysis.document"),
                                      PDFWorkspaceView{PDFWorkspaceZoom::magnified(1.5), PDFWorkspaceView::Viewport{page0.workspacePageKey(), 0.5, 0.25}}}};
    p.cloudTrialFixture = true;
    CloudFrameProposal frame;
    frame.id = QUuid::createUuid();
    frame.source = CloudFrameProposal::Source::student(page0);
    frame.bounds = QRectF(0.1, 0.2, 0.8, 0.1);
    frame.questionNumber = QStringLiteral("1");
    frame.sourceHash = QStringLiteral("ef").repeated(32);
    frame.ownerID = s.id;
    frame.questionDefinition = q1;
    frame.studentParts = QList<ScanFragment>{{page0, QRectF(0, 0.2, 1, 0.3)}};
    // Comes from an exam page instead of a student's page, and leaves the bounds, owner and parts
    // at their defaults.
    CloudFrameProposal examFrame;
    examFrame.id = QUuid::createUuid();
    examFrame.source = CloudFrameProposal::Source::exam(1);
    examFrame.needsReview = true;
    p.cloudLinkingProposals = QList<CloudFrameProposal>{frame, examFrame};
    p.exercise = blankPdf(2);
    p.solution = blankPdf(1);
    // The first four bytes are the signature of a ZIP file, with which an .xlsx begins. The space
    // after \x04 ends the escape; a hexadecimal digit there would become part of it.
    p.workbook = QByteArrayLiteral("PK\x03\x04 not really a workbook");
    p.workbookName = QStringLiteral("leerlingen.xlsx");
    p.workbookImportMapping = ExcelSupport::ImportMapping{QStringLiteral("sheet1"), QStringLiteral("A5:A28"),
                                                          QStringLiteral("D4:K4"), QStringLiteral("D2:K2"), QString()};
    p.hasExplicitQuestionCategories = true;
    p.className = QStringLiteral("4B");
    p.examTitle = QStringLiteral("Toets H5-H7");
    p.provisionalNorm = 1.0;
    p.provisionalGradeMethod = ProvisionalGradeMethod::cito;
    p.gradesFinalized = false;
    p.overprintHeaderFields = OverprintHeaderFields{false, true};
    // The options must exist before the next line reaches into them.
    p.exportOptions = ProjectExportOptions();
    p.exportOptions->footerVisible = false;
    ProjectExamPaper paper;
    paper.originalPDF = blankPdf(1);
    paper.logicalPDF = blankPdf(2);
    paper.manifest.variantID = QUuid::createUuid();
    paper.manifest.displayName = QStringLiteral("Standaard");
    // 64 characters is the length of a SHA-256 digest in hexadecimal.
    paper.manifest.originalPDFSHA256 = QStringLiteral("0").repeated(64);
    paper.manifest.logicalPDFSHA256 = QStringLiteral("1").repeated(64);
    // The id starts with the same 64 characters as `originalPDFSHA256`, followed by ":0"; change
    // both together.
    paper.manifest.sourcePages = {{QStringLiteral("0").repeated(64) + QStringLiteral(":0"), 0, QRectF(0, 0, 1190.55, 841.89), 0}};
    ExamPaperLogicalPage logical;
    logical.half = 1;
    logical.sourceCropBox = QRectF(0, 0, 1190.55, 841.89);
    logical.fields.name = QRectF(0.36, 0.04, 0.5, 0.06);
    logical.scoreGuideX = 0.9;
    paper.manifest.logicalPages = {logical};
    p.examPaper = paper;
    // The same rectangle as the name field of the logical page above.
    p.manualNameRegions = QMap<PageRef, QRectF>{{page0, QRectF(0.36, 0.04, 0.5, 0.06)}};
    p.manualExamScoreRegions = QMap<PageRef, QMap<ExamPaperField, QRectF>>{{page0, {{ExamPaperField::total, QRectF(0.02, 0.03, 0.1, 0.05)}}}};
    p.suppressedExamFields = QMap<PageRef, QSet<ExamPaperField>>{{page1, {ExamPaperField::grade, ExamPaperField::name}}};
    p.suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{page1, {QStringLiteral("1")}}};
    p.manualLinkingSets = QList<QList<PageRef>>{{page0, page1}};
    p.ungroupedLinkingPages = QSet<PageRef>{};
    p.linkingSetOrder = QList<PageRef>{page0};
    // The reverse of the scan's order, so a lost page order shows; the set order above names the
    // set by its first page only.
    p.linkingPageOrder = QList<PageRef>{page1, page0};
    return p;
}

} // namespace zv::test
