// Stored forms of the nested project records.
#include "Zervikon/Model/PageAnalysis.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Model/Student.h"

namespace zv {

// QUuid prints lowercase hex, so toUpper sets the letter case of the key; a key built elsewhere
// without it would not compare equal as text. The page index follows in decimal, so index 4 ends
// the key in "/4".
QString PageRef::workspacePageKey() const
{
    return scanID.toString(QUuid::WithoutBraces).toUpper() + u'/' + QString::number(pageIndex);
}

// A value outside the three enumerators falls through to a null QString.
QString title(StudentAssignmentStatus status)
{
    switch (status) {
    case StudentAssignmentStatus::makeup: return QStringLiteral("Inhalen");
    case StudentAssignmentStatus::exempt: return QStringLiteral("Vrijstelling");
    case StudentAssignmentStatus::missing: return QStringLiteral("Ontbrekend");
    }
    return {};
}

// Each call gives the mark a new random id, so two marks made from equal arguments remain
// distinct. Members not set here keep the defaults of ErrorMark.
ErrorMark ErrorMark::create(QString questionID, PageRef page, double x, double y)
{
    ErrorMark m;
    m.id = QUuid::createUuid();
    m.questionID = std::move(questionID);
    m.page = page;
    m.x = x;
    m.y = y;
    return m;
}

namespace {

// Each table pairs a stored key with a member pointer. The string ties saved data to the field: a
// member can be renamed in C++ without effect on the data, but a changed key no longer matches
// existing projects.
const auto pageRefFields = std::tuple{req("scanID", &PageRef::scanID), req("pageIndex", &PageRef::pageIndex)};

// QuestionGuideHandle::edit fills x just for the left and right edges and leaves it absent for
// start and end, so it is an opt entry.
const auto boundaryPositionFields = std::tuple{
    req("page", &QuestionBoundaryPosition::page),
    req("y", &QuestionBoundaryPosition::y),
    opt("x", &QuestionBoundaryPosition::x),
};

const auto sideBoundsFields = std::tuple{opt("left", &QuestionSideBounds::left), opt("right", &QuestionSideBounds::right)};

const auto boundaryOverrideFields = std::tuple{
    opt("start", &QuestionBoundaryOverride::start), opt("end", &QuestionBoundaryOverride::end),
    opt("sides", &QuestionBoundaryOverride::sides), opt("fragments", &QuestionBoundaryOverride::fragments),
    opt("parts", &QuestionBoundaryOverride::parts),
};

// The five req entries are the members that ErrorMark::create fills; a new mark has the others
// still at their defaults.
const auto errorMarkFields = std::tuple{
    req("id", &ErrorMark::id),
    req("questionID", &ErrorMark::questionID),
    req("page", &ErrorMark::page),
    req("x", &ErrorMark::x),
    req("y", &ErrorMark::y),
    opt("comment", &ErrorMark::comment),
    opt("commentOrigin", &ErrorMark::commentOrigin),
    opt("commentPage", &ErrorMark::commentPage),
    opt("noteOnly", &ErrorMark::noteOnly),
    opt("sourceStrikeID", &ErrorMark::sourceStrikeID),
    opt("kind", &ErrorMark::kind),
    opt("commentPlacedAt", &ErrorMark::commentPlacedAt),
    opt("creationOrder", &ErrorMark::creationOrder),
};

const auto scorePlacementFields = std::tuple{
    req("page", &ScorePlacement::page),
    opt("origin", &ScorePlacement::origin),
    opt("snappedCenterX", &ScorePlacement::snappedCenterX),
};

const auto scoreCommentFields = std::tuple{
    req("text", &ScoreComment::text),
    opt("origin", &ScoreComment::origin),
    opt("page", &ScoreComment::page),
    opt("placedAt", &ScoreComment::placedAt),
};

// Shares the keys score, notAttempted and marks with revisionFields. Member pointers belong to one
// struct, so the tables are separate, and a key changed in one does not change in the other.
const auto basisFields = std::tuple{
    req("score", &SecondCorrection::Basis::score),
    req("notAttempted", &SecondCorrection::Basis::notAttempted),
    req("marks", &SecondCorrection::Basis::marks),
    opt("scoreComment", &SecondCorrection::Basis::scoreComment),
};

const auto revisionFields = std::tuple{
    req("score", &SecondCorrection::Revision::score),
    req("notAttempted", &SecondCorrection::Revision::notAttempted),
    req("marks", &SecondCorrection::Revision::marks),
};

const auto secondCorrectionFields = std::tuple{
    req("basis", &SecondCorrection::basis),
    req("parts", &SecondCorrection::parts),
    req("maximum", &SecondCorrection::maximum),
    req("explanation", &SecondCorrection::explanation),
    opt("revision", &SecondCorrection::revision),
    opt("proposedGradingMethod", &SecondCorrection::proposedGradingMethod),
};

// Solution and exercise each have the five fields that frameOf groups. Regions and parts of one
// kind are separate keys, of which the reference setters leave at most one filled. Reading goes
// through the member pointers and not the setters, so their clipping and page checks do not run
// here; savedReferenceParts filters later, and parts win if both are present.
const auto questionFields = std::tuple{
    req("id", &Question::id),
    req("number", &Question::number),
    req("maxPoints", &Question::maxPoints),
    opt("solutionPage", &Question::solutionPage),
    opt("exercisePage", &Question::exercisePage),
    opt("category", &Question::category),
    opt("solutionRegions", &Question::solutionRegions),
    opt("exerciseRegions", &Question::exerciseRegions),
    opt("suppressedSolutionPages", &Question::suppressedSolutionPages),
    opt("suppressedExercisePages", &Question::suppressedExercisePages),
    opt("solutionParts", &Question::solutionParts),
    opt("exerciseParts", &Question::exerciseParts),
    opt("solutionFrameOrigin", &Question::solutionFrameOrigin),
    opt("exerciseFrameOrigin", &Question::exerciseFrameOrigin),
};

const auto overprintSideFields = std::tuple{
    req("leftPageIndex", &OverprintSide::leftPageIndex),
    req("rightPageIndex", &OverprintSide::rightPageIndex),
    opt("sourceCropBox", &OverprintSide::sourceCropBox),
    opt("sourceRotation", &OverprintSide::sourceRotation),
};

// The front is a req entry and the back an opt one, so a sheet can be described by its front
// alone.
const auto overprintSheetFields = std::tuple{req("front", &OverprintSheet::front), opt("back", &OverprintSheet::back)};

// Only text and questions are req entries. A member added to PageAnalysis but not to this table
// still compiles, yet its value is not stored.
const auto pageAnalysisFields = std::tuple{
    req("text", &PageAnalysis::text),
    opt("boxes", &PageAnalysis::boxes),
    opt("name", &PageAnalysis::name),
    opt("suggestedName", &PageAnalysis::suggestedName),
    opt("suggestedNames", &PageAnalysis::suggestedNames),
    req("questions", &PageAnalysis::questions),
    opt("suggestedQuestions", &PageAnalysis::suggestedQuestions),
    opt("suggestedQuestionLineIndices", &PageAnalysis::suggestedQuestionLineIndices),
    opt("proposedQuestionLineIndices", &PageAnalysis::proposedQuestionLineIndices),
    opt("cloudQuestionBounds", &PageAnalysis::cloudQuestionBounds),
    opt("proposedQuestionAnchors", &PageAnalysis::proposedQuestionAnchors),
    opt("recognizedQuestionAnchors", &PageAnalysis::recognizedQuestionAnchors),
    opt("proposedQuestionEnds", &PageAnalysis::proposedQuestionEnds),
    opt("recognizedQuestionEnds", &PageAnalysis::recognizedQuestionEnds),
    opt("suggestedQuestionLabelsWithoutAnchor", &PageAnalysis::suggestedQuestionLabelsWithoutAnchor),
    opt("nameSearchComplete", &PageAnalysis::nameSearchComplete),
    opt("questionSearchComplete", &PageAnalysis::questionSearchComplete),
    opt("nameRecognitionModels", &PageAnalysis::nameRecognitionModels),
    opt("questionRecognitionModels", &PageAnalysis::questionRecognitionModels),
    opt("examHeader", &PageAnalysis::examHeader),
    opt("scoreMarginLineX", &PageAnalysis::scoreMarginLineX),
};

// Question::isFullyGraded looks scores up by Question::number, so the stored score keys must keep
// matching the question numbers; a renumbered question would otherwise count as ungraded.
const auto studentFields = std::tuple{
    req("id", &Student::id),
    req("name", &Student::name),
    req("scores", &Student::scores),
    req("pages", &Student::pages),
    opt("assignmentStatus", &Student::assignmentStatus),
    req("questionPages", &Student::questionPages),
    req("questionHalves", &Student::questionHalves),
    req("marks", &Student::marks),
    opt("followThroughNotes", &Student::followThroughNotes),
    opt("questionNotes", &Student::questionNotes),
    opt("questionAnchors", &Student::questionAnchors),
    opt("questionBoundaryOverrides", &Student::questionBoundaryOverrides),
    opt("notAttempted", &Student::notAttempted),
    opt("missingWorkQuestions", &Student::missingWorkQuestions),
    opt("scorePlacements", &Student::scorePlacements),
    opt("scoreComments", &Student::scoreComments),
    opt("questionGradingMethods", &Student::questionGradingMethods),
    opt("curlOrderStates", &Student::curlOrderStates),
    opt("secondCorrections", &Student::secondCorrections),
    opt("automaticGradingProposals", &Student::automaticGradingProposals),
    opt("examPaperAnnotationCenters", &Student::examPaperAnnotationCenters),
    opt("generalComment", &Student::generalComment),
    opt("generalCommentProposal", &Student::generalCommentProposal),
    opt("generalCommentProposalWasPartial", &Student::generalCommentProposalWasPartial),
    opt("generalCommentModels", &Student::generalCommentModels),
    opt("generalCommentResetScores", &Student::generalCommentResetScores),
};

// ScanFile keeps its bytes behind a setter; the table reads into this mirror.
struct ScanFileFields {
    // The codec's write fills this struct by position, so the member order must match its
    // initializer list. A new field needs four places: here, the table, that list and an
    // assignment in read. Left out of the list at the end, it would silently be stored with its
    // default.
    QUuid id;
    QString name;
    QByteArray data;
    std::optional<QList<QList<qint64>>> bookletPageGroups;
    std::optional<QList<OverprintSheet>> overprintSheets;
    std::optional<QSet<qint64>> removedPageIndices;
};

// The pointers lead into the mirror, not into ScanFile, so a member added to ScanFile alone is not
// stored.
const auto scanFileFields = std::tuple{
    req("id", &ScanFileFields::id),
    req("name", &ScanFileFields::name),
    req("data", &ScanFileFields::data),
    opt("bookletPageGroups", &ScanFileFields::bookletPageGroups),
    opt("overprintSheets", &ScanFileFields::overprintSheets),
    opt("removedPageIndices", &ScanFileFields::removedPageIndices),
};

} // namespace

// Each line binds one record type to its table. ScanFile is not among them, because its bytes are
// not a plain member that a table entry could point to; its codec is written out below.
ZV_DEFINE_RECORD_CODEC(PageRef, pageRefFields)
ZV_DEFINE_RECORD_CODEC(QuestionBoundaryPosition, boundaryPositionFields)
ZV_DEFINE_RECORD_CODEC(QuestionSideBounds, sideBoundsFields)
ZV_DEFINE_RECORD_CODEC(QuestionBoundaryOverride, boundaryOverrideFields)
ZV_DEFINE_RECORD_CODEC(ErrorMark, errorMarkFields)
ZV_DEFINE_RECORD_CODEC(ScorePlacement, scorePlacementFields)
ZV_DEFINE_RECORD_CODEC(ScoreComment, scoreCommentFields)
ZV_DEFINE_RECORD_CODEC(SecondCorrection::Basis, basisFields)
ZV_DEFINE_RECORD_CODEC(SecondCorrection::Revision, revisionFields)
ZV_DEFINE_RECORD_CODEC(SecondCorrection, secondCorrectionFields)
ZV_DEFINE_RECORD_CODEC(Question, questionFields)
ZV_DEFINE_RECORD_CODEC(OverprintSide, overprintSideFields)
ZV_DEFINE_RECORD_CODEC(OverprintSheet, overprintSheetFields)
ZV_DEFINE_RECORD_CODEC(PageAnalysis, pageAnalysisFields)
ZV_DEFINE_RECORD_CODEC(Student, studentFields)

void Codec<ScanFile>::write(json::Writer& w, const ScanFile& v)
{
    // QByteArray is implicitly shared, so filling the mirror does not duplicate the scan's bytes.
    const ScanFileFields mirror{v.id, v.name, v.data(), v.bookletPageGroups, v.overprintSheets, v.removedPageIndices};
    writeRecord(w, mirror, scanFileFields);
}

void Codec<ScanFile>::read(json::Value& v, ScanFile& out)
{
    // Reading goes into a fresh mirror first: out keeps its old contents until readRecord has
    // returned.
    ScanFileFields mirror;
    readRecord(v, mirror, scanFileFields);
    // This assignment replaces the whole object, so the page fields below have to be set after it;
    // set earlier, they would be overwritten. Name and bytes are moved out, so the mirror no
    // longer holds them for later use.
    out = ScanFile(mirror.id, std::move(mirror.name), std::move(mirror.data));
    out.bookletPageGroups = std::move(mirror.bookletPageGroups);
    out.overprintSheets = std::move(mirror.overprintSheets);
    out.removedPageIndices = std::move(mirror.removedPageIndices);
}

} // namespace zv
