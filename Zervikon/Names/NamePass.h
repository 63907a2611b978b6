#pragma once
// Reading the pupils' names on a recognition run's scan pages and assigning the sets they own.
//
// The pass reads on a worker thread over a copy of the project: scan units one at a time, first
// from the pages' stored text, then from cut-outs of the name field read by text recognition
// (made ahead on a few threads for the units the text leaves open), then by the local model (and
// the system model where there is one). Nothing reaches the project while it reads. Its ending runs on the UI thread against the project as it is then: one decision
// over all sets (a unique assignment when the roster is the workbook's class list), the decided
// students assigned, proposals stored for the rest.
#include "Platform/Ocr/TextRecognition.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Names/StudentNameRecognition.h"
#include "Zervikon/Names/StudentRosterMatching.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

namespace zv::NamePass {

// The pages read as one pupil's work; `front` is the first page of a linking sheet of two or more.
struct ScanUnit {
    QList<PageRef> pages;
    std::optional<PageRef> front;
    friend bool operator==(const ScanUnit&, const ScanUnit&) = default;
};

// The class list of one pass; `fromWorkbook` when it is the workbook's class list one to one
// (entries then in workbook order).
struct Roster {
    QList<StudentRosterMatching::Entry> entries;
    bool fromWorkbook = false;
};

QList<ScanUnit> scanUnits(const Project& project, const QList<QList<PageRef>>& linkingSheets,
                          const QList<PageRef>& pages, bool selectedOnly);
Roster loadRoster(const std::optional<QByteArray>& workbook, const QList<Student>& students);
// The roster names split into words of two or more characters, without repeats, sorted.
QStringList customWords(const Roster& roster);
// The first page of each confirmed exam sheet.
QSet<PageRef> confirmedFrontPages(const Project& project);

// One page whose name field is to be cut out.
struct EvidenceImage {
    PageRef ref;
    ScanFile scan;
    std::optional<ExamPaperHeader> header;
    std::optional<QRectF> manualRegion;
    bool isSheetFront = false;
};
// At most three pages of the unit: those with a manual name region, else those with a stored name
// box or a confirmed front, else the front (or all pages).
QList<EvidenceImage> evidence(const ScanUnit& unit, const Project& project, const QSet<PageRef>& fronts,
                              const QHash<QUuid, ScanFile>& scans);

struct ImageReading {
    QList<StudentNameRecognition::Image> images;
    QList<StudentRosterMatching::Reading> readings;
    QList<StudentRosterMatching::Candidate> ranked;
};
// Cuts out and reads every evidence page; the roster's words are tried on a cut-out only while
// no owner is settled. Throws only CancellationError.
ImageReading readNameImages(const QList<EvidenceImage>& evidence, const QStringList& words,
                            const QList<StudentRosterMatching::Reading>& readings,
                            const QList<StudentRosterMatching::Entry>& roster, std::stop_token stop = {},
                            const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer());

// The students owning any of the pages.
QSet<QUuid> nameOwners(const Project& project, const QList<PageRef>& pages);
// Up to three names to offer: candidates of 690 and up, the model's names, the other candidates.
QStringList nameProposals(const QList<StudentRosterMatching::Candidate>& candidates, const QStringList& model);
// Stores the owner's name or the proposals on the pages' recognition results (only existing ones;
// without an owner assigned pages are left alone). True when anything changed.
bool saveStudentNameResult(Project& project, const QList<PageRef>& pages, const std::optional<QString>& owner,
                           const QStringList& proposals);

// --- The pass ---

struct Services {
    // The local model's reader (already tracked as qwen); empty when no local model is installed.
    ModelReader qwenReader;
    // The system model may be used (never for automatic runs).
    bool modelReady = false;
    LocalRecognitionUsage usage;
    // Progress text and fraction of the run (either may be absent).
    std::function<void(const std::optional<QString>&, std::optional<double>)> report;
    const ocr::TextRecognizer* recognizer = nullptr; // the system's when none
};

struct UnitResult {
    QList<PageRef> pages;
    QList<StudentRosterMatching::Candidate> candidates;
    QStringList modelNames; // names the system model suggested
};

// What the reading gathered; empty units when there was nothing to read.
struct Readings {
    bool selectedOnly = false;
    Roster roster;
    QList<UnitResult> units;
};

// Reads the units of `pages` on `project` (a copy; the stored text of the run's pages is in it).
// None when the roster is empty. Throws CancellationError when stopped.
std::optional<Readings> read(const Project& project, const QList<PageRef>& pages, bool selectedOnly,
                             const Services& services, std::stop_token stop = {});

// Assigns `pages` to the student on the project; false when refused.
using Assign = std::function<bool(Project&, const QList<PageRef>&, const QUuid&)>;
// Shows the proposals for the selection the teacher read; true when the first names a student.
using ShowModelHint = std::function<bool(const QStringList& names, const QList<PageRef>& pages)>;

// The ending on the UI thread: decides and writes into `project` (the current one). Returns the
// pass's result: in the selected-only ending the hint's, else whether a unit got an owner.
// `changed` tells whether the project was written.
bool finish(Project& project, const Readings& readings, const QList<PageRef>& pages, const Assign& assign,
            const ShowModelHint& showModelHint, bool* changed = nullptr);

} // namespace zv::NamePass
