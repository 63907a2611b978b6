#pragma once
// The small value types of a project window: modes and orders of its panes, row identities of the
// assign and link lists, pending removals with their questions, requests of automatic work, step
// completion, and the two caches the window owns (reference page counts, overprint sheets).
#include "Zervikon/ProjectFile/ImportedFileRemoval.h"
#include "Zervikon/Model/Coding.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Model/WorkStep.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace zv {

// --- Inputs --------------------------------------------------------------------------------------

// "doc.text", or "tablecells" for the workbook.
QString inputKindDocumentSymbol(InputKind kind);
inline size_t qHash(InputKind kind, size_t seed = 0) noexcept { return ::qHash(int(kind), seed); }

// --- Modes and orders ----------------------------------------------------------------------------

enum class AnalysisWorkspaceMode { statistics, document, overprint };
enum class ReferenceTab { solution, exercise, both };
enum class DiscussionDocument { solution, exercise };
enum class DiscussionSort { testOrder, mostPoints };
enum class AnalysisOverprintSort { importOrder, nameAscending, nameDescending };
enum class ScanRecognitionScope { names, questions };

template <> struct EnumTraits<AnalysisWorkspaceMode> {
    static constexpr std::array values{
        std::pair{AnalysisWorkspaceMode::statistics, std::string_view("statistics")},
        std::pair{AnalysisWorkspaceMode::document, std::string_view("document")},
        std::pair{AnalysisWorkspaceMode::overprint, std::string_view("overprint")},
    };
};
template <> struct EnumTraits<ReferenceTab> {
    static constexpr std::array values{
        std::pair{ReferenceTab::solution, std::string_view("solution")},
        std::pair{ReferenceTab::exercise, std::string_view("exercise")},
        std::pair{ReferenceTab::both, std::string_view("both")},
    };
};
template <> struct EnumTraits<DiscussionDocument> {
    static constexpr std::array values{
        std::pair{DiscussionDocument::solution, std::string_view("solution")},
        std::pair{DiscussionDocument::exercise, std::string_view("exercise")},
    };
};
template <> struct EnumTraits<DiscussionSort> {
    static constexpr std::array values{
        std::pair{DiscussionSort::testOrder, std::string_view("testOrder")},
        std::pair{DiscussionSort::mostPoints, std::string_view("mostPoints")},
    };
};
template <> struct EnumTraits<AnalysisOverprintSort> {
    static constexpr std::array values{
        std::pair{AnalysisOverprintSort::importOrder, std::string_view("importOrder")},
        std::pair{AnalysisOverprintSort::nameAscending, std::string_view("nameAscending")},
        std::pair{AnalysisOverprintSort::nameDescending, std::string_view("nameDescending")},
    };
};
template <> struct EnumTraits<ScanRecognitionScope> {
    static constexpr std::array values{
        std::pair{ScanRecognitionScope::names, std::string_view("names")},
        std::pair{ScanRecognitionScope::questions, std::string_view("questions")},
    };
};

// The case of a raw value (exact match); none for any other text or no text.
template <class E> std::optional<E> fromRawValue(const QString& text) { return enumFromRaw<E>(text); }
template <class E> std::optional<E> fromRawValue(const std::optional<QString>& text)
{
    return text ? enumFromRaw<E>(*text) : std::nullopt;
}

// --- Rows ----------------------------------------------------------------------------------------

// One page of a reference document.
struct ReferencePageRow {
    InputKind kind = InputKind::exercise;
    qint64 index = 0;
    friend bool operator==(const ReferencePageRow&, const ReferencePageRow&) = default;
};
inline size_t qHash(const ReferencePageRow& r, size_t seed = 0) noexcept { return qHashMulti(seed, int(r.kind), r.index); }

// One question of one student in the link-step lists.
struct StudentQuestionRow {
    QUuid studentID;
    QString questionNumber;
    friend bool operator==(const StudentQuestionRow&, const StudentQuestionRow&) = default;
};
inline size_t qHash(const StudentQuestionRow& r, size_t seed = 0) noexcept
{
    return qHashMulti(seed, r.studentID, r.questionNumber);
}

// A question of the link-step lists: on a student's pages, or on a reference document by number.
struct ReferenceQuestionRow {
    InputKind kind = InputKind::exercise;
    QString questionNumber;
    friend bool operator==(const ReferenceQuestionRow&, const ReferenceQuestionRow&) = default;
};
using AssignmentQuestionRow = std::variant<StudentQuestionRow, ReferenceQuestionRow>;

// A page row of the assign and link lists.
using AssignmentPageRow = std::variant<ReferencePageRow, PageRef>;

// A scan set as the assign step lists it.
struct AssignmentScanSet {
    PageRef id;
    qint64 number = 0;
    QList<PageRef> pages;
    std::optional<QString> ownerName;
    bool isLinked = false;
    friend bool operator==(const AssignmentScanSet&, const AssignmentScanSet&) = default;
};

// The drop indicator while something is dragged over a scan set.
struct AssignmentSetDropPreview {
    enum class Placement { intoSet, beforeSet, afterSet, beforePage, afterPage };
    PageRef set;
    std::optional<PageRef> row;
    Placement placement = Placement::intoSet;
    friend bool operator==(const AssignmentSetDropPreview&, const AssignmentSetDropPreview&) = default;
};

// Names read for the current scan selection, shown as a hint.
struct ScanNameHint {
    QSet<PageRef> selection;
    QStringList names;
    bool foundName = false;
    friend bool operator==(const ScanNameHint&, const ScanNameHint&) = default;
};

// One page of the A3 overprint list.
struct AnalysisOverprintPage {
    QUuid scanID;
    qint64 pageIndex = 0;
    static AnalysisOverprintPage of(const PageRef& page) { return {page.scanID, page.pageIndex}; }
    PageRef pageRef() const { return {scanID, pageIndex}; }
    friend bool operator==(const AnalysisOverprintPage&, const AnalysisOverprintPage&) = default;
};

// The page the analysis preview reported as visible.
struct VisibleAnalysisPage {
    QUuid student;
    std::optional<QString> question;
    qint64 index = 0;
    friend bool operator==(const VisibleAnalysisPage&, const VisibleAnalysisPage&) = default;
};

// --- Pending removals ----------------------------------------------------------------------------

struct BookletToRemove {
    qint64 number = 0;
    QList<QList<PageRef>> sets;
    // "Set 3 verwijderen?" for one set, "2 sets verwijderen?" otherwise.
    QString title() const;
    friend bool operator==(const BookletToRemove&, const BookletToRemove&) = default;
};

struct FileToRemove {
    ImportedFileRemoval file;
    QString title;
    // "Al het leerlingwerk verwijderen?" for all student work, else "Verwijder <title>?".
    QString question() const;
};

struct PageToRemove {
    struct Scan {
        PageRef page;
        qint64 number = 0; // 1-based, as shown
        friend bool operator==(const Scan&, const Scan&) = default;
    };
    std::variant<Scan, ReferencePageRow> page;
    // "Pagina <n> verwijderen?".
    QString title() const;
    friend bool operator==(const PageToRemove&, const PageToRemove&) = default;
};

// --- Selections, requests and events -------------------------------------------------------------

// A student and a question, compared as a pair.
struct WorkspacePositionSelection {
    std::optional<QUuid> student;
    std::optional<QString> question;
    friend bool operator==(const WorkspacePositionSelection&, const WorkspacePositionSelection&) = default;
};

// The input of one recognition of question locations in a reference document. The bytes are
// shared, so comparing two requests of the same document compares no bytes.
struct ReferenceRequest {
    std::optional<QByteArray> data;
    QStringList questions;
    friend bool operator==(const ReferenceRequest& a, const ReferenceRequest& b);
};

// Byte equality that first compares the shared buffers, so equal copies cost no byte comparison.
bool sameBytes(const QByteArray& a, const QByteArray& b);
bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b);

// The next piece of automatic local work.
struct AutomaticScanWork {
    ScanRecognitionScope scope = ScanRecognitionScope::names;
    QList<PageRef> pages;
    friend bool operator==(const AutomaticScanWork&, const AutomaticScanWork&) = default;
};
struct AutomaticFeedbackWork {
    QList<QUuid> students;
    friend bool operator==(const AutomaticFeedbackWork&, const AutomaticFeedbackWork&) = default;
};
using AutomaticLocalWork = std::variant<AutomaticScanWork, AutomaticFeedbackWork>;

struct WorkspaceCompletion {
    WorkStep step = WorkStep::assignment;
    bool tracksComments = false;
    bool isComplete = false;
    friend bool operator==(const WorkspaceCompletion&, const WorkspaceCompletion&) = default;
};

struct WorkspaceCompletionEvent {
    WorkStep step = WorkStep::assignment;
    QDateTime started;
    friend bool operator==(const WorkspaceCompletionEvent&, const WorkspaceCompletionEvent&) = default;
};

// --- Sheets -------------------------------------------------------------------------------------

// The sheets of a project window, in the order they are attached. The records shown by the
// spreadsheet, workbook, cloud and overprint sheets belong to their subsystems; the window keeps
// the identity of the value each one shows.
enum class WindowSheet {
    manualAssessmentEntry,
    spreadsheetRangeReview,
    spreadsheetMergeReview,
    cloudSelection,
    cloudAssessmentRun,
    cloudLinkingReview,
    overprintOptions,
};
inline constexpr std::array allWindowSheets{WindowSheet::manualAssessmentEntry, WindowSheet::spreadsheetRangeReview,
                                            WindowSheet::spreadsheetMergeReview, WindowSheet::cloudSelection,
                                            WindowSheet::cloudAssessmentRun, WindowSheet::cloudLinkingReview,
                                            WindowSheet::overprintOptions};

// --- Caches the window owns ----------------------------------------------------------------------

// Page counts of the two reference documents, keyed by their bytes; at most two entries.
class ReferencePageCounts {
public:
    // 0 without data (nothing stored) and for bytes that do not open as a PDF.
    qint64 pageCount(const std::optional<QByteArray>& data);
    qsizetype size() const { return entries_.size(); }
    // The number of documents opened so far.
    quint64 opened() const { return opened_; }

private:
    QList<std::pair<QByteArray, qint64>> entries_;
    quint64 opened_ = 0;
};

// Overprint sheets per scan file, valid while the scan's bytes, booklet groups, stored sheets and
// removed pages stay as they were computed from.
class OverprintSheetCache {
public:
    struct Entry {
        QByteArray data;
        std::optional<QList<QList<qint64>>> groups;
        std::optional<QList<OverprintSheet>> imposition;
        std::optional<QSet<qint64>> removed;
        QList<OverprintSheet> sheets;
        bool fits(const ScanFile& scan) const;
    };
    // The scan's sheets, computed by `compute` when there is no valid entry.
    QList<OverprintSheet> sheets(const ScanFile& scan, const std::function<QList<OverprintSheet>(const ScanFile&)>& compute);
    // Drops the entries of scans not in `scanIDs`.
    void retainScans(const QSet<QUuid>& scanIDs);
    qsizetype size() const { return entries_.size(); }

private:
    QHash<QUuid, Entry> entries_;
};

// --- The toolbar's progress track ----------------------------------------------------------------

// "Totale toewijzingsvoortgang", "Totale koppelvoortgang", "Totale zervikvoortgang",
// "Totale opmerkingenvoortgang" (analysis with separate progress), "Totale bespreekvoortgang".
QString progressTrackLabel(WorkStep step, bool separateAnalysisProgress);

struct ProgressCounts {
    qint64 completed = 0;
    qint64 total = 0;
    friend bool operator==(const ProgressCounts&, const ProgressCounts&) = default;
};

// What the progress track shows: the toolbar step's counts (the content's while both agree),
// label and completion moment.
struct ProgressTrackShown {
    WorkStep step = WorkStep::assignment;
    ProgressCounts counts;
    QString label;
    std::optional<QDateTime> completion;
    friend bool operator==(const ProgressTrackShown&, const ProgressTrackShown&) = default;
};
ProgressTrackShown progressTrack(WorkStep toolbarStep, WorkStep contentStep, ProgressCounts contentCounts,
                                 bool separateAnalysisProgress, const std::optional<WorkspaceCompletionEvent>& completion,
                                 const std::function<ProgressCounts(WorkStep)>& pendingCounts);

} // namespace zv
