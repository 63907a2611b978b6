/*
 * Reads the texts of scan pages in parallel, then runs the name pass or the question pass over a
 * working copy of the project. The run never writes to the window's project. It gathers page texts
 * and pass outcomes and returns them as a closure, which merges them into whatever the project has
 * become by the time it is applied. Page readers share an atomic index and a mutex for their
 * callbacks, and they have all ended before the pass starts. A cancellation anywhere in the run
 * drops the pass but keeps the page texts gathered before it.
 */
#include "Zervikon/LocalWork/LocalRecognitionRun.h"

#include "Platform/Log/Log.h"
#include "Platform/Ocr/TextRecognition.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/ExamPaper/ExamPaperRecognition.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Names/NamePass.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/PDF/ScoreMargin.h"
#include "Zervikon/Recognition/LocalQwenRun.h"
#include "Zervikon/Recognition/OrderedQuestionRecognition.h"
#include "Zervikon/Recognition/SystemLanguageModel.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <typeinfo>

namespace zv::LocalRecognitionRun {

namespace {

const log::Logger& runLog()
{
    // Created once, on the first call; the language makes that initialisation thread-safe, which
    // matters because several page readers log.
    static const log::Logger logger("herkenning");
    return logger;
}

// The failure of a page as a domain and a code.
std::pair<QString, qint64> errorOf(const std::exception_ptr& error)
{
    // Rethrowing lets the catch order sort the failure by type. Anything without a code of its own
    // is logged with code 0, a std::exception under its runtime type name.
    try {
        std::rethrow_exception(error);
    } catch (const ocr::RecognitionError& e) {
        return {e.domain(), e.code()};
    } catch (const PDFSupportError& e) {
        return {QStringLiteral("nl.velmora.zervikon.PDFSupportError"), qint64(e.errorCase())};
    } catch (const std::exception& e) {
        return {QString::fromLatin1(typeid(e).name()), 0};
    } catch (...) {
        return {QStringLiteral("unknown"), 0};
    }
}

std::optional<QImage> renderAt(const pdf::Page& page, int maxDimension)
{
    // A throw and a null image both end as nullopt. The callers use the image only for extras, so
    // a failed render must not cost the page its text.
    try {
        const QImage image = PDFSupport::renderPage(page, maxDimension);
        if (!image.isNull())
            return image;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

QList<std::optional<PDFPageOCR>> readPageTexts(const QList<PageRef>& pages, const QHash<QUuid, ScanFile>& scans,
                                           const Project& project, const QSet<PageRef>& fronts,
                                           ScanRecognitionScope scope, const ModelReader& reader,
                                           std::stop_token stop, const ocr::TextRecognizer& recognizer,
                                           const std::function<void(qsizetype done, qsizetype total)>& progress,
                                           const std::function<void(qsizetype index, const PDFPageOCR&)>& read)
{
    const qsizetype n = pages.size();
    // The list gets its full length up front and an index is claimed by one thread only, so
    // readers fill their slots without a lock. A slot left empty means that the page was not read.
    QList<std::optional<PDFPageOCR>> results(n);
    std::atomic<qsizetype> next{0};
    std::mutex reporting;
    qsizetype done = 0;
    std::atomic<bool> stopped{false};
    if (n > 0 && progress)
        progress(0, n);
    const auto work = [&] {
        // The atomic increment hands out the pages. With n = 3 and two readers the indices 0, 1
        // and 2 go to whoever asks first, and a reader that draws 3 or more is done.
        for (qsizetype i = next++; i < n && !stopped; i = next++) {
            if (stop.stop_requested()) {
                stopped = true;
                return;
            }
            const PageRef& page = pages[i];
            const auto scan = scans.constFind(page.scanID);
            const auto stored = project.ocr.constFind(page);
            try {
                // A page whose scan is not in the table takes the same path as an unreadable one:
                // logged, left empty and counted as done.
                if (scan == scans.cend())
                    throw PDFSupportError::pageUnavailable(page.pageIndex);
                results[i] = readPage(page, *scan, stored == project.ocr.cend() ? std::nullopt : std::optional(*stored),
                                      fronts.contains(page), scope, reader, stop, recognizer);
                runLog().write(log::Level::info, u"OCR-pagina %1/%2 verwerkt", {log::pub(i + 1), log::pub(n)});
            } catch (const CancellationError&) {
                stopped = true;
                return;
            } catch (...) {
                // An error that arrives after a stop request is taken as a result of the stop, so
                // the page is not logged as skipped.
                if (stop.stop_requested()) {
                    stopped = true;
                    return;
                }
                const auto [domain, code] = errorOf(std::current_exception());
                runLog().write(log::Level::error, u"Scanpagina %1/%2 overgeslagen: %3 %4",
                               {log::pub(i + 1), log::pub(n), log::priv(domain), log::pub(code)});
            }
            // The lock guards `done` and keeps the callbacks to one at a time. Failed pages count
            // too, so progress still reaches n of n. The callbacks must not throw: they run
            // outside the try, and an exception leaving a helper thread ends the process.
            const std::lock_guard lock(reporting);
            ++done;
            // The text just read stays in `results`; only the callbacks are left out after a stop.
            if (stop.stop_requested())
                continue;
            if (read && results[i])
                read(i, *results[i]);
            if (progress)
                progress(done, n);
        }
    };
    {
        // The calling thread is a reader as well, hence t starts at 1: four readers mean three
        // helpers. The jthreads join when this block closes, which must happen before `results`
        // and the other locals captured by reference go away.
        std::vector<std::jthread> helpers;
        for (int t = 1; t < ocr::pageReaders(n); ++t)
            helpers.emplace_back(work);
        work();
    }
    return results;
}

QString skippedPagesMessage(qint64 skipped)
{
    if (skipped == 1)
        return QStringLiteral("Eén onleesbare scanpagina is overgeslagen.");
    return QStringLiteral("Er zijn %1 onleesbare scanpagina’s overgeslagen.").arg(skipped);
}

PDFPageOCR readPage(const PageRef& page, const ScanFile& scan, const std::optional<PageAnalysis>& stored,
                    bool isSheetFront, ScanRecognitionScope scope, const ModelReader& reader, std::stop_token stop,
                    const ocr::TextRecognizer& recognizer)
{
    throwIfCancelled(stop);
    pdf::Document document;
    std::optional<pdf::Page> pdfPage;
    // Opens the PDF on first need and reuses it afterwards. A page whose stored analysis already
    // has everything asked for never touches the file.
    const auto openPage = [&]() -> const std::optional<pdf::Page>& {
        if (!document.isValid())
            document = pdf::Document::open(scan.data());
        if (!pdfPage)
            pdfPage = document.page(int(page.pageIndex));
        return pdfPage;
    };
    PDFPageOCR result;
    // Stored text without boxes is not enough. `storedResult` leaves the boxes out after an
    // incomplete reading, so such a page is recognised again here.
    if (stored && stored->boxes) {
        result.pageIndex = page.pageIndex;
        result.text = stored->text;
        result.boxes = *stored->boxes;
        result.examHeader = stored->examHeader;
        result.scoreMarginLineX = stored->scoreMarginLineX;
    } else {
        if (!openPage())
            throw PDFSupportError::pageUnavailable(page.pageIndex);
        result = PDFSupport::recognizeCancellable(*pdfPage, page.pageIndex, stop, recognizer);
    }
    // Looked for on stored and freshly read pages alike. An absent page or a failed render leaves
    // the line empty, and a later run tries again.
    if (!result.scoreMarginLineX)
        if (openPage())
            if (const std::optional<QImage> image = renderAt(*pdfPage, 1024))
                result.scoreMarginLineX = ScoreMargin::lineX(*image);
    // The image is rendered last, after the cheaper conditions have passed. Without a reader, a
    // need for the image or a usable render, the header comes from the text boxes alone.
    if (scope == ScanRecognitionScope::names && !result.examHeader) {
        std::optional<QImage> image;
        if (reader && ExamPaperRecognition::shouldReadImage(result.boxes, isSheetFront) && openPage())
            image = renderAt(*pdfPage, 1800);
        result.examHeader = image ? ExamPaperRecognition::read(*image, result.boxes, reader, stop)
                                  : ExamPaperRecognition::nameHeader(result.boxes);
    }
    return result;
}

PageAnalysis storedResult(const std::optional<PageAnalysis>& analysis, const PDFPageOCR& result)
{
    // Starting from the existing analysis keeps what a page reading does not produce, such as the
    // search-complete marks and the recorded models. A header or margin line already stored is
    // replaced only by a new one, never by nothing.
    PageAnalysis out = analysis.value_or(PageAnalysis());
    out.text = result.text;
    out.boxes = result.textReadingIncomplete ? std::nullopt : std::optional(result.boxes);
    if (result.examHeader)
        out.examHeader = result.examHeader;
    if (result.scoreMarginLineX)
        out.scoreMarginLineX = result.scoreMarginLineX;
    return out;
}

RecognitionEdit run(const RecognitionRequest& request, std::stop_token stop, const RecognitionReport& report,
                    const ocr::TextRecognizer& recognizer)
{
    // The working copy. Page texts are inserted here so that the passes can read them; the edit
    // works on another project, the one it is given.
    Project project = request.project;
    const bool names = request.scope == ScanRecognitionScope::names;
    QHash<QUuid, ScanFile> scans;
    for (const ScanFile& s : project.scans)
        scans.insert(s.id, s);
    const QSet<PageRef> fronts = NamePass::confirmedFrontPages(project);

    const LocalRecognitionUsage usage;
    const std::shared_ptr<LocalQwenRun> helper = LocalQwenRun::open(request.modelDirectory);
    // The tracked wrappers let `usage` tell afterwards which models took part. Without a helper
    // the reader stays empty.
    const ModelReader localReader = helper ? usage.track(helper->reader(), LocalRecognitionModel::qwen) : ModelReader();
    // `automatic` is tested first, so an automatic run does not even ask whether the system model
    // is ready.
    const ModelReader systemReader =
        !request.automatic && Recognition::systemModelReadsImages() && Recognition::localModelReady()
            ? usage.track(Recognition::appleQuestionReader(), LocalRecognitionModel::appleIntelligence)
            : ModelReader();
    const ModelReader preferred = Recognition::preferredReader(localReader, systemReader);
    const bool preserving = request.confirmRepeat || request.automatic;

    // The pieces of the edit, gathered as the run goes.
    QList<std::pair<PageRef, PDFPageOCR>> pageResults;
    // Holds only pages that have a result. Its difference with `request.pages` gives the number of
    // skipped pages, and only these pages are marked as searched.
    QList<PageRef> readPages;
    std::optional<NamePass::Readings> nameReadings;
    std::optional<OrderedQuestionRecognition::Outcome> questions;
    // Decides whether the edit goes beyond page texts. It stays false when the run is stopped or
    // the project does not allow question recognition.
    bool passRan = false;

    // Everything is captured by value because the closure outlives this function. The capture also
    // fixes the models used, so `edit` must be called after the passes are over.
    const auto edit = [&]() -> RecognitionEdit {
        return [request, pageResults, readPages, nameReadings, questions, passRan,
                models = passRan ? usage.models(LocalRecognitionModel::ocr) : QSet<LocalRecognitionModel>()](
                   Project& current, const RecognitionWindow& window) {
            RecognitionEnd end;
            const QList<PageRef> present = current.allPages();
            // The project may have changed during the run. Pages removed since are passed over,
            // and a text is merged into the analysis the page has now, not into the run's copy.
            for (const auto& [page, result] : pageResults) {
                if (!present.contains(page))
                    continue;
                const auto it = current.ocr.constFind(page);
                const PageAnalysis stored =
                    storedResult(it == current.ocr.cend() ? std::nullopt : std::optional(*it), result);
                // An equal analysis is not written, so rereading the same text does not report a
                // change.
                if (it == current.ocr.cend() || *it != stored) {
                    current.ocr.insert(page, stored);
                    end.changed = true;
                }
            }
            if (!passRan)
                return end;
            bool found = false;
            if (nameReadings) {
                bool wrote = false;
                found = NamePass::finish(current, *nameReadings, request.pages, window.assign, window.showModelHint,
                                         &wrote);
                end.changed = end.changed || wrote;
            } else if (questions) {
                // The call has to stand left of the ||. The other way round, a page text that had
                // already set `changed` would keep the question edit from running.
                end.changed = questions->edit(current) || end.changed;
                found = questions->found;
            }
            // Skipped pages get no mark. Models are added to those of earlier runs: {ocr} joined
            // with {ocr, qwen} gives {ocr, qwen}.
            for (const PageRef& page : readPages) {
                const auto it = current.ocr.find(page);
                if (it == current.ocr.end())
                    continue;
                PageAnalysis analysis = *it;
                if (request.scope == ScanRecognitionScope::names) {
                    analysis.nameSearchComplete = true;
                    analysis.nameRecognitionModels = analysis.nameRecognitionModels.value_or(QSet<LocalRecognitionModel>()) | models;
                } else {
                    analysis.questionSearchComplete = true;
                    analysis.questionRecognitionModels =
                        analysis.questionRecognitionModels.value_or(QSet<LocalRecognitionModel>()) | models;
                }
                if (analysis != *it) {
                    *it = analysis;
                    end.changed = true;
                }
            }
            if (request.automatic)
                return end;
            // With 12 pages asked for and 10 read, the sentence names 2. It takes precedence over
            // the message that nothing was recognised, which also needs an unchanged selection in
            // a window that is assigning.
            const qint64 skipped = request.pages.size() - readPages.size();
            if (skipped > 0)
                end.failure = skippedPagesMessage(skipped);
            else if (request.selection && window.assigning && window.pagesForModelHint == *request.selection && !found)
                end.failure = request.scope == ScanRecognitionScope::names ? QStringLiteral("Geen leerling herkend") : QStringLiteral("Geen opgave herkend");
            return end;
        };
    };

    // Only cancellation is caught below. Other errors leave `run`, and then no edit is returned at
    // all.
    try {
        if (!request.references.isEmpty()) {
            report(QStringLiteral("Toetsopgaven en correctiemodel herkennen…"), std::nullopt);
            OrderedQuestionRecognition::recognizeReferenceQuestions(
                project, request.references, preserving, stop,
                [&](const OrderedQuestionRecognition::ReferenceHeadings& found) { report.deliver(found); });
            report.deliver(ReferenceHeadingsDone{});
        }
        // Reference documents take the first tenth and page reading goes on to 0.45. With
        // references and 5 of 10 pages done the fraction is 0.1 + 0.35 * 0.5 = 0.275. The text
        // shows the page under way, so 0 done reads 1/10, and the minimum holds the last one at
        // 10/10.
        const double base = request.references.isEmpty() ? 0.0 : 0.1;
        const QList<std::optional<PDFPageOCR>> read = readPageTexts(
            request.pages, scans, project, fronts, request.scope, preferred, stop, recognizer,
            [&](qsizetype done, qsizetype n) {
                report(QStringLiteral("Herkenning %1/%2").arg(std::min(done + 1, n)).arg(n),
                       base + (0.45 - base) * double(done) / double(n));
            },
            [&](qsizetype i, const PDFPageOCR& result) {
                const PageRef& page = request.pages[i];
                report.deliver(RecognizedPageText{page, scans.value(page.scanID).data(), result});
            });
        // This gathering comes before the cancellation check on purpose: texts read before a stop
        // must already be in `pageResults` when the exception is thrown.
        for (qsizetype i = 0; i < request.pages.size(); ++i) {
            if (!read[i])
                continue;
            const PageRef& page = request.pages[i];
            const auto stored = project.ocr.constFind(page);
            project.ocr.insert(page, storedResult(stored == project.ocr.cend() ? std::nullopt : std::optional(*stored), *read[i]));
            pageResults << std::pair{page, *read[i]};
            readPages << page;
        }
        throwIfCancelled(stop);
        // The page readers' engines are done: the name or question readings start their own.
        ocr::releaseIdleEngines();
        report(std::nullopt, 0.45);
        if (names) {
            NamePass::Services services;
            services.qwenReader = localReader;
            services.modelReady = request.systemModelReady;
            services.usage = usage;
            services.report = report;
            services.recognizer = &recognizer;
            nameReadings = NamePass::read(project, request.pages, request.selectedOnly(), services, stop);
            passRan = true;
        } else if (canRecognizeScanQuestions(project)) {
            report(std::nullopt, 0.55);
            questions = OrderedQuestionRecognition::recognizeOrderedQuestions(project, readPages, preferred, preserving,
                                                                              report, stop);
            passRan = true;
        }
        // A pass that returns normally after a stop request would otherwise count as complete and
        // mark its pages as searched.
        throwIfCancelled(stop);
    } catch (const CancellationError&) {
        // Stopped: only the text read so far is kept.
        passRan = false;
        nameReadings.reset();
        questions.reset();
    }
    // Built after the catch, so that the closure captures the cleared readings of a stopped run.
    return edit();
}

} // namespace zv::LocalRecognitionRun
