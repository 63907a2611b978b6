/*
 * Finds out which student each scanned sheet belongs to by reading names, in two calls. read works
 * on a const project: it groups pages into units, ranks the names in their stored text against the
 * roster, reads image cut-outs where the text leaves the owner open, and asks a model where the
 * cut-outs do too. finish takes those Readings, decides the owners of all sheets together and
 * writes an owner or name proposals into the page analyses. Within read, a unit and its text stage
 * share one index, and results are appended in unit order.
 */
#include "Zervikon/Names/NamePass.h"

#include "Platform/Ocr/TextRecognition.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/ExamPaper/ExamPaperRecognition.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/RecognitionNormalized.h"
#include "Zervikon/Recognition/StudentNameSuggestions.h"
#include "Zervikon/Recognition/SystemLanguageModel.h"
#include "Zervikon/Spreadsheet/WorkbookImport.h"

#include <QMultiHash>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::NamePass {

using StudentRosterMatching::Candidate;
using StudentRosterMatching::Entry;
using StudentRosterMatching::Reading;

namespace {

// Trimmed, then case- and diacritic-insensitive; inner spacing and punctuation kept.
QString rosterNameKey(const QString& name)
{
    // Form D splits an accented letter into its base letter and a combining mark, which the next
    // line removes; " Zoë" and "zoe" thus get the same key.
    QString decomposed = name.trimmed().normalized(QString::NormalizationForm_D);
    decomposed.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return decomposed.toCaseFolded();
}

bool nameFieldSuppressed(const Project& project, const PageRef& page)
{
    return project.suppressedExamFields && project.suppressedExamFields->value(page).contains(ExamPaperField::name);
}

// Hands out a reference, so a recogniser set in services has to outlive the readings made with it.
const ocr::TextRecognizer& recognizerOf(const Services& services)
{
    return services.recognizer ? *services.recognizer : ocr::systemTextRecognizer();
}

void report(const Services& services, const std::optional<QString>& text, std::optional<double> fraction)
{
    if (services.report)
        services.report(text, fraction);
}

// The stored text of a unit's pages as recognition results.
QList<std::pair<PageRef, PDFPageOCR>> pageTexts(const Project& project, const ScanUnit& unit)
{
    QList<std::pair<PageRef, PDFPageOCR>> out;
    for (const PageRef& page : unit.pages) {
        const auto it = project.ocr.constFind(page);
        if (it == project.ocr.cend() || !it->boxes)
            continue;
        PDFPageOCR text;
        text.pageIndex = page.pageIndex;
        text.text = it->text;
        text.boxes = *it->boxes;
        // A header computed here goes only into the returned copy; the project's stored entry
        // stays as it is.
        text.examHeader = it->examHeader ? it->examHeader : ExamPaperRecognition::nameHeader(*it->boxes);
        out << std::pair{page, text};
    }
    return out;
}

// The image readings of the units that need them, made ahead on a few threads and handed out in
// unit order: each reading is one unit's own sequential work, so the results are those of reading
// the units one after another, only sooner. Taking a reading may read one itself.
class ImageReadings {
public:
    using Work = std::function<ImageReading(qsizetype, std::stop_token)>;

    // Starts one helper fewer than pageReaders allows, because the thread that calls take reads as
    // well; at 1 no helper starts and take does all the work. slots_ gets its full size here and
    // is not resized later, so threads can address it by index.
    ImageReadings(qsizetype count, Work work, std::stop_token stop)
        : work_(std::move(work)), slots_(size_t(count)), stopping_(stop, Stopper{&abandon_})
    {
        const int helpers = ocr::pageReaders(count) - 1;
        for (int i = 0; i < helpers; ++i)
            helpers_.emplace_back([this] {
                while (readNext()) {
                }
            });
    }
    ~ImageReadings()
    {
        // The stop comes before the join, so that a running item can end at its next stop check
        // instead of being read to the end. Helpers still draw the remaining items, but
        // readNameImages throws at its first check.
        abandon_.request_stop();
        helpers_.clear(); // joins
    }

    // The reading of item `i`; rethrows what reading it threw.
    ImageReading take(qsizetype i)
    {
        // Instead of idling, the caller reads the next free item, which may be another than i. The
        // lock is released meanwhile because readNext locks the same mutex. When readNext returns
        // false, every item has been handed out, so item i is either done or in the hands of a
        // helper, and waiting for it ends.
        std::unique_lock lock(mutex_);
        while (!slots_[size_t(i)].done) {
            lock.unlock();
            const bool read = readNext();
            lock.lock();
            if (!read)
                ready_.wait(lock, [&] { return slots_[size_t(i)].done; });
        }
        Slot& slot = slots_[size_t(i)];
        if (slot.error)
            std::rethrow_exception(slot.error);
        // The reading is moved out while the slot stays marked as done, so an item should be taken
        // once; read does so, as each unit has its own item.
        return std::move(slot.reading);
    }

private:
    struct Slot {
        bool done = false;
        ImageReading reading;
        std::exception_ptr error;
    };
    struct Stopper {
        std::stop_source* source;
        void operator()() const { source->request_stop(); }
    };

    // Reads the next item nobody has taken; false when there is none.
    bool readNext()
    {
        // The atomic increment gives each index to one thread only. The counter goes on rising
        // after the last item, hence the test for >= rather than equality.
        const qsizetype i = next_++;
        if (i >= qsizetype(slots_.size()))
            return false;
        Slot result;
        // An exception leaving a helper's thread function would end the program, so it is kept in
        // the slot and take rethrows it to its caller.
        try {
            result.reading = work_(i, abandon_.get_token());
        } catch (...) {
            result.error = std::current_exception();
        }
        result.done = true;
        {
            // The reading itself ran without the lock; only the move into the slot needs it. done
            // arrives together with the result, so a waiting thread can't see one without the
            // other.
            const std::lock_guard lock(mutex_);
            slots_[size_t(i)] = std::move(result);
        }
        ready_.notify_all();
        return true;
    }

    Work work_;
    std::vector<Slot> slots_;
    std::atomic<qsizetype> next_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
    // Has to be declared before stopping_: if the outer token is already stopped, the callback
    // runs inside the constructor and uses this object. helpers_ comes last because its threads
    // use all the members above.
    std::stop_source abandon_;
    std::stop_callback<Stopper> stopping_;
    std::vector<std::jthread> helpers_;
};

} // namespace

QList<ScanUnit> scanUnits(const Project& project, const QList<QList<PageRef>>& linkingSheets,
                          const QList<PageRef>& pages, bool selectedOnly)
{
    // A selection counts as one unit whatever sheets its pages come from, and it has no front
    // page.
    if (selectedOnly)
        return {ScanUnit{pages, std::nullopt}};
    const QSet<PageRef> requested(pages.cbegin(), pages.cend());
    QSet<PageRef> covered;
    QList<ScanUnit> units;
    const QList<PageRef> all = project.allPages();
    for (const PageRef& p : pages) {
        if (covered.contains(p))
            continue;
        const QSet<PageRef> sheet = BookletSupport::linkingSheet(p, linkingSheets);
        ScanUnit unit;
        // A sheet is kept together only when all its pages were requested. If pages 1 and 2 of a
        // four-page sheet are requested, each becomes a unit of its own.
        if (sheet.size() >= 2 && std::all_of(sheet.cbegin(), sheet.cend(), [&](const PageRef& s) { return requested.contains(s); })) {
            // The sheet is an unordered set, so the pages are collected in project order; the
            // first one then serves as the front.
            for (const PageRef& a : all)
                if (sheet.contains(a))
                    unit.pages << a;
        } else {
            unit.pages << p;
        }
        if (unit.pages.size() >= 2)
            unit.front = unit.pages.first();
        // Marks every page of the unit, so that the sheet's other pages, or a page listed twice,
        // do not start a second unit.
        covered.unite(QSet<PageRef>(unit.pages.cbegin(), unit.pages.cend()));
        units << unit;
    }
    return units;
}

// Puts the students in workbook order as far as the names match and appends the others. With
// students A, B and C and a workbook listing C and A, the result is C, A, B. A missing, unreadable
// or empty workbook leaves the project's own order, with fromWorkbook not set here.
Roster loadRoster(const std::optional<QByteArray>& workbook, const QList<Student>& students)
{
    Roster roster;
    for (const Student& s : students)
        roster.entries << Entry{s.id, s.name};
    if (!workbook)
        return roster;
    QList<Student> listed;
    try {
        listed = ExcelSupport::importWorkbook(*workbook).students;
    } catch (...) {
        return roster;
    }
    if (listed.isEmpty())
        return roster;
    QMultiHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < roster.entries.size(); ++i)
        byKey.insert(rosterNameKey(roster.entries[i].name), i);
    QList<Entry> matched;
    QSet<qsizetype> taken;
    for (const Student& s : listed) {
        const QList<qsizetype> hits = byKey.values(rosterNameKey(s.name));
        // A name shared by two students gives two hits and matches neither, and a second listing
        // of the same student is passed over.
        if (hits.size() == 1 && !taken.contains(hits.first())) {
            taken.insert(hits.first());
            matched << roster.entries[hits.first()];
        }
    }
    QList<Entry> rest;
    for (qsizetype i = 0; i < roster.entries.size(); ++i)
        if (!taken.contains(i))
            rest << roster.entries[i];
    // Holds only for a one-to-one match: no student left over and no workbook line unmatched.
    // finish relies on this when it passes the roster's students to decide as unique.
    roster.fromWorkbook = rest.isEmpty() && matched.size() == listed.size();
    roster.entries = matched + rest;
    return roster;
}

QStringList customWords(const Roster& roster)
{
    QSet<QString> words;
    for (const Entry& e : roster.entries)
        for (const QString& w : e.name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (w.size() >= 2)
                words.insert(w);
    // QSet has no defined iteration order; sorting gives the recogniser the same list for the same
    // roster.
    QStringList sorted(words.cbegin(), words.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QSet<PageRef> confirmedFrontPages(const Project& project)
{
    QSet<PageRef> fronts;
    for (const ScanFile& scan : project.scans)
        for (const qint64 index : scan.confirmedExamFrontIndices())
            fronts.insert(PageRef{scan.id, index});
    return fronts;
}

QList<EvidenceImage> evidence(const ScanUnit& unit, const Project& project, const QSet<PageRef>& fronts,
                              const QHash<QUuid, ScanFile>& scans)
{
    // With a known front page only that page is a default candidate; otherwise all pages of the
    // unit are.
    const QList<PageRef> base = unit.front ? QList<PageRef>{*unit.front} : unit.pages;
    QList<PageRef> candidates;
    // Regions drawn by hand take precedence and are looked for on all pages of the unit, not just
    // the front. Without them come pages with a recognised name box or a confirmed front, and
    // failing those the whole base.
    if (project.manualNameRegions)
        for (const PageRef& p : unit.pages)
            if (project.manualNameRegions->contains(p))
                candidates << p;
    if (candidates.isEmpty()) {
        for (const PageRef& p : base) {
            const auto it = project.ocr.constFind(p);
            const bool nameBox = it != project.ocr.cend() && it->examHeader && it->examHeader->name;
            if (nameBox || fronts.contains(p))
                candidates << p;
        }
        if (candidates.isEmpty())
            candidates = base;
    }
    QList<EvidenceImage> out;
    // The limit of three applies before the scan lookup, so a page whose scan is not found still
    // takes up one of the places.
    for (const PageRef& p : candidates.mid(0, 3)) {
        const auto scan = scans.constFind(p.scanID);
        if (scan == scans.cend())
            continue;
        EvidenceImage e{p, *scan, std::nullopt, std::nullopt, fronts.contains(p)};
        if (const auto it = project.ocr.constFind(p); it != project.ocr.cend())
            e.header = it->examHeader;
        if (project.manualNameRegions)
            if (const auto it = project.manualNameRegions->constFind(p); it != project.manualNameRegions->cend())
                e.manualRegion = *it;
        out << e;
    }
    return out;
}

ImageReading readNameImages(const QList<EvidenceImage>& evidenceImages, const QStringList& words,
                            const QList<Reading>& readings, const QList<Entry>& roster, std::stop_token stop,
                            const ocr::TextRecognizer& recognizer)
{
    ImageReading out;
    // Starts from the readings of the stored text, so that text and cut-outs are ranked together.
    out.readings = readings;
    for (const EvidenceImage& e : evidenceImages) {
        throwIfCancelled(stop);
        const std::optional<StudentNameRecognition::Image> cut =
            StudentNameRecognition::image(e.ref, e.scan, e.header, e.manualRegion, e.isSheetFront, stop);
        if (!cut)
            continue;
        out.images << *cut;
        // A failed recognition costs only its own reading, and the cut-out is still kept for the
        // models. This also swallows a cancellation, which the stop check in the next round or
        // after the loop raises again.
        try {
            out.readings << StudentNameRecognition::recognize(*cut, {}, stop, recognizer);
        } catch (...) {
        }
        // The second attempt, with the roster's words as a hint, is made only while everything
        // read so far yields no reliable owner. Once one is found, later images still get their
        // plain reading.
        if (!words.isEmpty() && cut->hasNameField &&
            !StudentRosterMatching::reliableOwner(StudentRosterMatching::rank(out.readings, roster))) {
            try {
                out.readings << StudentNameRecognition::recognize(*cut, words, stop, recognizer);
            } catch (...) {
            }
        }
    }
    throwIfCancelled(stop);
    out.ranked = StudentRosterMatching::rank(out.readings, roster);
    return out;
}

// An empty result means that nobody holds any of these pages; more than one student means the
// pages are divided between them. The callers treat these cases differently.
QSet<QUuid> nameOwners(const Project& project, const QList<PageRef>& pages)
{
    QSet<QUuid> owners;
    for (const Student& s : project.students)
        if (std::any_of(pages.cbegin(), pages.cend(), [&](const PageRef& p) { return s.pages.contains(p); }))
            owners.insert(s.id);
    return owners;
}

// Gives at most three names: candidates scoring 690 or more, then the model's names, then the
// weaker candidates. With A at 800, B at 500 and the model naming C and A, the list is A, C, A, A,
// B and the result A, C, B.
QStringList nameProposals(const QList<Candidate>& candidates, const QStringList& model)
{
    QStringList all;
    for (const Candidate& c : candidates)
        if (c.score >= 690)
            all << c.entry.name;
    all << model;
    for (const Candidate& c : candidates)
        all << c.entry.name;
    QStringList out;
    QSet<QString> seen;
    for (const QString& name : all) {
        // Composed and decomposed spellings of one name count as the same; the spelling met first
        // is returned. Differences in case still count as different names.
        const QString canonical = name.normalized(QString::NormalizationForm_C);
        if (seen.contains(canonical))
            continue;
        seen.insert(canonical);
        out << name;
        if (out.size() == 3)
            break;
    }
    return out;
}

bool saveStudentNameResult(Project& project, const QList<PageRef>& pages, const std::optional<QString>& owner,
                           const QStringList& proposals)
{
    QSet<PageRef> owned;
    for (const Student& s : project.students)
        owned.unite(QSet<PageRef>(s.pages.cbegin(), s.pages.cend()));
    bool changed = false;
    for (const PageRef& page : pages) {
        // Without an owner to record, pages that already belong to a student keep their analysis,
        // so proposals don't replace a known name.
        if (!owner && owned.contains(page))
            continue;
        const auto it = project.ocr.find(page);
        if (it == project.ocr.end())
            continue;
        PageAnalysis analysis = *it;
        analysis.name = owner;
        analysis.suggestedName.reset();
        // No proposals are stored as an absent list rather than an empty one. Recording an owner
        // with empty proposals therefore clears earlier suggestions.
        analysis.suggestedNames = proposals.isEmpty() ? std::nullopt : std::optional(QList<QString>(proposals));
        // Only a real difference is written, so running the pass twice with the same outcome
        // reports no change.
        if (analysis != *it) {
            *it = analysis;
            changed = true;
        }
    }
    return changed;
}

namespace {

// What the stored text gives a unit, and whether the unit is read from its name fields.
struct TextStage {
    QList<std::pair<PageRef, PDFPageOCR>> texts;
    QList<Reading> readings;
    QList<Candidate> ranked;
    // The unit's item number in ImageReadings, or -1 when no image reading is made because the
    // text settles the name or a student already owns a page.
    qsizetype imageItem = -1;
};

// The unit's name readings in the stored text (inside the teacher's name region where there is
// one), ranked against the roster.
TextStage textStage(const Project& project, const ScanUnit& unit, const QSet<PageRef>& fronts, const Roster& roster)
{
    TextStage stage;
    stage.texts = pageTexts(project, unit);
    for (const auto& [page, text] : stage.texts) {
        // A box counts as soon as it touches the region, so a name that sticks out of it is still
        // read whole. Pages without a region go through the field search, with the fixed name
        // field as an extra only on confirmed fronts.
        if (project.manualNameRegions && project.manualNameRegions->contains(page)) {
            const QRectF region = project.manualNameRegions->value(page);
            QList<PDFTextBox> inside;
            for (const PDFTextBox& b : text.boxes)
                if (b.bounds.intersects(region))
                    inside << b;
            stage.readings << StudentRosterMatching::readings(inside, StudentRosterMatching::Source::field);
        } else {
            stage.readings << StudentRosterMatching::fieldReadings(
                text, fronts.contains(page) ? std::optional(StudentNameRecognition::collegeNameField) : std::nullopt);
        }
    }
    stage.ranked = StudentRosterMatching::rank(stage.readings, roster.entries);
    return stage;
}

// What the models read of the name field's cut-outs where the cut-outs leave the owner open: the
// local model's transcription (the system model's when it fails or there is no local model), then
// the system model's suggestions from the text and the headers.
struct ModelStage {
    // These members refer to objects of the caller, so a ModelStage must not outlive the call to
    // read that builds it.
    const Services& services;
    const ModelReader& systemReader;
    const QList<Entry>& entries;
    const QStringList& rosterNames;
    std::stop_token stop;

    void read(UnitResult& result, const TextStage& stage, const ImageReading& images) const
    {
        QList<Reading> readings = images.readings;
        QList<Candidate> ranked = images.ranked;
        // The system model is asked at once when there is no local reader, and otherwise only
        // after the local one has thrown.
        bool askSystem = !services.qwenReader;
        if (services.qwenReader) {
            // Without a cut-out the local reader has nothing to transcribe; result keeps the
            // candidates that the caller set from the image reading.
            if (images.images.isEmpty()) {
                throwIfCancelled(stop);
                return;
            }
            try {
                if (const std::optional<Reading> r = StudentNameRecognition::transcribe(
                        images.images.first(), services.qwenReader, StudentRosterMatching::Model::qwen, stop)) {
                    readings << *r;
                    ranked = StudentRosterMatching::rank(readings, entries);
                }
                // An answer from the local reader ends the stage, even when it found no name or
                // leaves the owner open; the system model is then not asked. A stop raised here
                // passes through the cancellation handler below.
                throwIfCancelled(stop);
                result.candidates = ranked;
                return;
            } catch (const CancellationError&) {
                throw;
            } catch (...) {
                // The failure may have been caused by the stop itself, so that is checked before
                // falling back to the other model.
                throwIfCancelled(stop);
                askSystem = true;
            }
        }
        if (askSystem && !images.images.isEmpty() && systemReader) {
            try {
                if (const std::optional<Reading> r = StudentNameRecognition::transcribe(
                        images.images.first(), systemReader, StudentRosterMatching::Model::apple, stop)) {
                    readings << *r;
                    ranked = StudentRosterMatching::rank(readings, entries);
                }
            } catch (const CancellationError&) {
                throw;
            } catch (...) {
            }
        }
        result.candidates = ranked;
        // These suggestions don't enter the ranking. They go into modelNames, which finish uses
        // only to fill the proposals, so they can't assign a sheet by themselves.
        if (services.modelReady && !stop.stop_requested() && !StudentRosterMatching::reliableOwner(ranked)) {
            QList<PDFPageOCR> ocr;
            for (const auto& [page, text] : stage.texts)
                ocr << text;
            QList<QImage> headers;
            for (const StudentNameRecognition::Image& image : images.images)
                headers << image.pixels;
            try {
                result.modelNames = Recognition::suggestStudentNames(ocr, rosterNames, headers, stop);
                // Comes after the call, so a failed request is not recorded as use.
                services.usage.record(LocalRecognitionModel::appleIntelligence);
            } catch (const CancellationError&) {
                throw;
            } catch (...) {
            }
        }
    }
};

} // namespace

std::optional<Readings> read(const Project& project, const QList<PageRef>& pages, bool selectedOnly,
                             const Services& services, std::stop_token stop)
{
    QHash<QUuid, ScanFile> scans;
    for (const ScanFile& s : project.scans)
        scans.insert(s.id, s);
    Readings out;
    out.selectedOnly = selectedOnly;
    out.roster = loadRoster(project.workbook, project.students);
    // With no students there is nobody to match against, and the caller gets no Readings at all.
    if (out.roster.entries.isEmpty())
        return std::nullopt;
    throwIfCancelled(stop);

    QList<ScanUnit> units = scanUnits(project, BookletSupport::linkingSheets(project), pages, selectedOnly);
    // One page with a suppressed name field takes its whole unit out of the pass.
    units.removeIf([&](const ScanUnit& u) {
        return std::any_of(u.pages.cbegin(), u.pages.cend(), [&](const PageRef& p) { return nameFieldSuppressed(project, p); });
    });
    const QSet<PageRef> fronts = confirmedFrontPages(project);
    QStringList rosterNames;
    for (const Entry& e : out.roster.entries)
        rosterNames << e.name;
    const QStringList words = customWords(out.roster);
    // Stays empty unless the system model reads images and is ready; ModelStage tests for that
    // before it transcribes.
    const ModelReader systemReader = Recognition::systemModelReadsImages() && services.modelReady
                                         ? services.usage.track(StudentNameRecognition::appleNameReader(),
                                                                LocalRecognitionModel::appleIntelligence)
                                         : ModelReader();
    const ocr::TextRecognizer& recognizer = recognizerOf(services);
    const qsizetype n = units.size();

    // The units read from their name fields: those the text does not settle and nobody owns (the
    // project is a copy, so this holds throughout).
    std::vector<TextStage> stages(static_cast<size_t>(n));
    QList<qsizetype> imageUnits;
    for (qsizetype i = 0; i < n; ++i) {
        TextStage& stage = stages[size_t(i)];
        stage = textStage(project, units[i], fronts, out.roster);
        const std::optional<QUuid> settled = StudentRosterMatching::reliableOwner(stage.ranked);
        // Text settles a unit only when it gives a reliable owner and its best candidate is exact.
        // If unit 0 is settled and units 1 and 2 are open, those two get items 0 and 1.
        if (!(settled && stage.ranked.first().exact) && nameOwners(project, units[i].pages).isEmpty()) {
            stage.imageItem = imageUnits.size();
            imageUnits << i;
        }
    }
    // The work runs on several threads and captures these locals by reference, so units, stages,
    // imageUnits and the roster must not change from here on. Being declared after them,
    // imageReadings is destroyed first and joins its threads while they still exist.
    ImageReadings imageReadings(
        imageUnits.size(),
        [&](qsizetype item, std::stop_token token) {
            const qsizetype i = imageUnits[item];
            return readNameImages(evidence(units[i], project, fronts, scans), words, stages[size_t(i)].readings,
                                  out.roster.entries, token, recognizer);
        },
        stop);

    const ModelStage models{services, systemReader, out.roster.entries, rosterNames, stop};
    for (qsizetype i = 0; i < n; ++i) {
        const ScanUnit& unit = units[i];
        throwIfCancelled(stop);
        // This phase starts at 0.45 and spans 0.53: the third of four units reports 0.45 + 0.53 *
        // 2 / 4 = 0.715.
        report(services, QStringLiteral("Naamvakken lezen · %1/%2").arg(i + 1).arg(n), 0.45 + 0.53 * double(i) / double(n));
        const TextStage& stage = stages[size_t(i)];
        UnitResult result{unit.pages, stage.ranked, {}};
        if (stage.imageItem < 0) {
            out.units << result;
            continue;
        }

        // The name field's cut-outs.
        ImageReading images;
        try {
            images = imageReadings.take(stage.imageItem);
        } catch (const CancellationError&) {
            // Raises the error for this call's own stop if there was one; otherwise the caught
            // error goes on unchanged.
            throwIfCancelled(stop);
            throw;
        } catch (...) {
            // Any other failure leaves the unit with the candidates from its stored text, and the
            // pass goes on.
            out.units << result;
            continue;
        }
        throwIfCancelled(stop);
        result.candidates = images.ranked;
        if (!StudentRosterMatching::reliableOwner(images.ranked) && (services.modelReady || services.qwenReader)) {
            report(services, QStringLiteral("Leerlingen herkennen met lokaal model %1/%2").arg(i + 1).arg(n), std::nullopt);
            models.read(result, stage, images);
        }
        out.units << result;
    }
    throwIfCancelled(stop);
    return out;
}

bool finish(Project& project, const Readings& readings, const QList<PageRef>& pages, const Assign& assign,
            const ShowModelHint& showModelHint, bool* changed)
{
    bool wrote = false;
    // Its destructor fills in changed on each way out, including the early return and an exception
    // from a callback. It holds wrote by reference and so reports the final value.
    const struct Report {
        bool& wrote;
        bool* changed;
        ~Report()
        {
            if (changed)
                *changed = wrote;
        }
    } reportChange{wrote, changed};
    if (readings.selectedOnly && !readings.units.isEmpty()) {
        const UnitResult& unit = readings.units.first();
        // Two exact candidates above 924 can't be told apart by name, so nothing is proposed; the
        // same goes for pages divided between several students.
        const auto strong = std::count_if(unit.candidates.cbegin(), unit.candidates.cend(),
                                          [](const Candidate& c) { return c.exact && c.score > 924; });
        const QStringList proposals = strong > 1 || nameOwners(project, unit.pages).size() > 1
                                          ? QStringList()
                                          : nameProposals(unit.candidates, unit.modelNames);
        wrote = saveStudentNameResult(project, unit.pages, std::nullopt, proposals);
        // A selection is not assigned here: the proposals are stored, and the answer is that of
        // showModelHint, or false without one.
        return showModelHint ? showModelHint(proposals, pages) : false;
    }
    // The first u sheets are the units that were read, in the same order. Sheets added after them
    // take part in the decision but are not written back.
    const qsizetype u = readings.units.size();
    QList<StudentRosterMatching::Sheet> sheets;
    for (const UnitResult& unit : readings.units)
        sheets << StudentRosterMatching::Sheet{unit.pages, nameOwners(project, unit.pages), unit.candidates};
    const QSet<PageRef> argument(pages.cbegin(), pages.cend());
    // Assigned sets without a page in this pass join without candidates, so that decide also sees
    // who already owns other sheets.
    for (const QList<PageRef>& set : project.assignedSets(BookletSupport::linkingSheets(project)))
        if (std::none_of(set.cbegin(), set.cend(), [&](const PageRef& p) { return argument.contains(p); }))
            sheets << StudentRosterMatching::Sheet{set, nameOwners(project, set), {}};
    QSet<QUuid> unique;
    if (readings.roster.fromWorkbook)
        for (const Entry& e : readings.roster.entries)
            unique.insert(e.id);
    QList<StudentRosterMatching::Decision> decisions = StudentRosterMatching::decide(sheets, unique);
    // With more sheets than students, one joint decision can't give each sheet its own student.
    // Each scan that fits is therefore decided again by itself: for 25 students and two scans of
    // 25 sheets, both scans are. A scan with more sheets than students keeps the joint outcome.
    if (!unique.isEmpty() && unique.size() < sheets.size()) {
        QMap<QUuid, QList<qsizetype>> byScan;
        for (qsizetype i = 0; i < sheets.size(); ++i)
            if (!sheets[i].pages.isEmpty())
                byScan[sheets[i].pages.first().scanID] << i;
        for (const QList<qsizetype>& group : byScan) {
            if (group.size() > unique.size())
                continue;
            QList<StudentRosterMatching::Sheet> part;
            for (const qsizetype i : group)
                part << sheets[i];
            const QList<StudentRosterMatching::Decision> again = StudentRosterMatching::decide(part, unique);
            // Decisions follow the order of the sheets passed in, so k leads through the group
            // back to the joint index.
            for (qsizetype k = 0; k < group.size(); ++k)
                decisions[group[k]] = again[k];
        }
    }
    bool anyOwner = false;
    const QList<PageRef> present = project.allPages();
    for (qsizetype i = 0; i < u; ++i) {
        const UnitResult& unit = readings.units[i];
        const StudentRosterMatching::Decision& decision = decisions[i];
        // Pages removed since they were read take nothing.
        if (std::any_of(unit.pages.cbegin(), unit.pages.cend(), [&](const PageRef& p) { return !present.contains(p); }))
            continue;
        // Counted before the ownership test below, so the return value tells that an owner was
        // decided, not that something was written.
        anyOwner = anyOwner || decision.owner.has_value();
        const QSet<QUuid> owners = nameOwners(project, unit.pages);
        const auto student = decision.owner ? std::find_if(project.students.cbegin(), project.students.cend(),
                                                           [&](const Student& s) { return s.id == *decision.owner; })
                                            : project.students.cend();
        // An owner is written only when the pages are free or already belong to that student
        // alone. Pages held by another student get neither owner nor proposals, since the branch
        // below asks for free pages.
        if (decision.owner && (owners.isEmpty() || owners == QSet<QUuid>{*decision.owner}) &&
            student != project.students.cend()) {
            // Copied before assign runs, because assign receives the project itself and may change
            // the student list that the iterator points into.
            const QString name = student->name;
            if (assign && assign(project, unit.pages, *decision.owner))
                wrote = true;
            // The call stands before "|| wrote" on purpose: the other way round, an earlier change
            // would short-circuit it and the name would not be saved.
            wrote = saveStudentNameResult(project, unit.pages, name, {}) || wrote;
        } else if (owners.isEmpty()) {
            wrote = saveStudentNameResult(project, unit.pages, std::nullopt,
                                          nameProposals(unit.candidates, unit.modelNames)) ||
                    wrote;
        }
    }
    return anyOwner;
}

} // namespace zv::NamePass
