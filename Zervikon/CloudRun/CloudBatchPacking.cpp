/*
 * Turns linking sources and answers into prepared batch items within the size limits, and records
 * an exclusion with a reason for what fails or does not fit. Both entry points run each element
 * through prepareOne, where a cancellation ends the whole run but another failure costs just that
 * element. packLinking gathers several pages in a Pending and combines them into one item when the
 * next page would not fit. prepareAnswers makes one item per answer. Each keeps a running total of
 * image bytes that is held against the limit for the batch.
 */
#include "Zervikon/CloudRun/CloudBatchPacking.h"

#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace zv::CloudBatchPacking {

using CloudAssessmentPayload::PreparationError;
using CloudAssessmentPayload::Prepared;

int itemLimit(const std::optional<CloudLinkingBatchCapabilities>& capabilities)
{
    if (!capabilities)
        return defaultItemLimit;
    const qint64 maxImages = capabilities->linkingRecognitionBatch.maxImages;
    // A larger maxImages does not raise the default limit. The lower bound keeps a very negative
    // value within int before the cast.
    return maxImages < defaultItemLimit ? int(std::max<qint64>(maxImages, std::numeric_limits<int>::min()))
                                        : defaultItemLimit;
}

qint64 imageBytes(const Prepared& prepared)
{
    qint64 bytes = 0;
    for (const CloudAssessmentPayload::Image& image : prepared.previewPages())
        bytes += image.data.size();
    return bytes;
}

// Rethrows the error to find its type, so it needs a non-null pointer. An unknown type gets the
// text for an unavailable service.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PreparationError& e) {
        return e.errorDescription();
    } catch (const CloudAssessmentError& e) {
        return e.description();
    } catch (const OnlineMaintenanceNotice& e) {
        return e.errorDescription();
    } catch (const PDFSupportError& e) {
        return e.description();
    } catch (...) {
        return CloudAssessmentError(CloudAssessmentError::Case::unavailable).description();
    }
}

namespace {

QString limitExceeded() { return PreparationError(PreparationError::Case::limitExceeded).errorDescription(); }

// Runs `prepare`, passing a cancellation on; any other failure gives none and its exclusion.
std::optional<Prepared> prepareOne(const Prepare& prepare, const Project& project,
                                   const CloudAssessmentPayload::Scope& scope, const QString& title,
                                   const std::stop_token& stop, Packed& packed)
{
    try {
        return prepare(project, scope, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // Work that is being stopped may fail with some other error. Once a stop is requested,
        // such a failure counts as cancellation and does not become an exclusion.
        if (stop.stop_requested())
            throw CancellationError();
        packed.exclusions.append({title, describe(std::current_exception())});
        return std::nullopt;
    }
}

// The linking sub-request being filled.
struct Pending {
    // One request and one title per page, in the same order; bytes and images are the sums over
    // these requests.
    QList<Prepared> requests;
    QStringList titles;
    qint64 bytes = 0;
    qsizetype images = 0;

    bool isEmpty() const { return requests.isEmpty(); }
    void clear() { *this = Pending(); }
};

} // namespace

Packed packLinking(const Project& project, const QList<LinkingSource>& sources, int itemLimit, const Prepare& prepare,
                   const Combine& combine, std::stop_token stop)
{
    Packed packed;
    Pending pending;
    // Image bytes of all pages accepted so far, both in finished items and in the pending one.
    qint64 total = 0;
    // Combines the pending pages into one item; on failure its pages become exclusions with the
    // failure's description, so that later pages still find an empty pack.
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        try {
            Prepared combined = combine(pending.requests);
            packed.items.append({std::nullopt, pending.titles.join(titleSeparator), std::move(combined)});
        } catch (...) {
            const QString reason = describe(std::current_exception());
            for (const QString& title : std::as_const(pending.titles))
                packed.exclusions.append({title, reason});
            // Gives the failed pages' bytes back to the batch: with 10 MB counted and 4 MB
            // pending, 6 MB remain, and later pages can use the room.
            total -= pending.bytes;
        }
        // Runs after success and failure alike, so failed pages are not combined again with the
        // next ones.
        pending.clear();
    };
    for (const LinkingSource& item : sources) {
        throwIfCancelled(stop);
        const std::optional<Prepared> prepared =
            prepareOne(prepare, project, CloudAssessmentPayload::ScopeCase::RecognitionSources{{item.source}}, item.title,
                       stop, packed);
        if (!prepared)
            continue;
        const qint64 bytes = imageBytes(*prepared);
        const qsizetype images = prepared->previewPages().size();
        // These limits exclude the page itself. The loop goes on, so after a 3 MB page that no
        // longer fits, a 1 MB page may still be accepted.
        if (total + bytes > batchBytes || bytes > CloudAssessmentPayload::maximumTotalImageBytes ||
            images > CloudAssessmentPayload::maximumImages) {
            packed.exclusions.append({item.title, limitExceeded()});
            continue;
        }
        // Flushes before the page is added. With an item limit of 2 the third page closes the
        // first item and starts the second. A limit of 0 or less gives one page per item, because
        // flushing an empty pack does nothing.
        if (pending.requests.size() >= itemLimit || pending.bytes + bytes > subRequestBytes ||
            pending.images + images > CloudAssessmentPayload::maximumImages)
            flush();
        pending.requests.append(*prepared);
        pending.titles.append(item.title);
        pending.bytes += bytes;
        pending.images += images;
        total += bytes;
    }
    // The last pack has no following page to trigger its flush.
    flush();
    return packed;
}

Packed prepareAnswers(const Project& project, CloudAssessmentRun::Mode mode, const QList<Answer>& answers,
                      GradingMethod style, const Prepare& prepare, std::stop_token stop)
{
    Packed packed;
    const bool secondCorrector = mode == CloudAssessmentRun::Mode::secondCorrector;
    qint64 total = 0;
    for (const Answer& answer : answers) {
        throwIfCancelled(stop);
        const QString& number = answer.question.number;
        const QString title = answer.student.name + nameSeparator + answer.question.displayLabel();
        // A second corrector needs points to check, so answers without them are skipped; otherwise
        // answers that already have a point correction are. Skipped answers are not listed as
        // exclusions.
        if (secondCorrector ? !answer.student.awardedPoints(number) : answer.student.hasPointCorrection(number))
            continue;
        const CloudAssessmentPayload::GradeTarget target{answer.student.id, number, style, style};
        const CloudAssessmentPayload::Scope scope =
            secondCorrector ? CloudAssessmentPayload::Scope(CloudAssessmentPayload::ScopeCase::Reviewing{target})
                            : CloudAssessmentPayload::Scope(CloudAssessmentPayload::ScopeCase::Grading{target});
        const std::optional<Prepared> prepared = prepareOne(prepare, project, scope, title, stop, packed);
        if (!prepared)
            continue;
        const qint64 bytes = imageBytes(*prepared);
        // An answer that does not fit adds nothing to the total, so a smaller one after it can
        // still be taken.
        if (total + bytes > batchBytes) {
            packed.exclusions.append({title, limitExceeded()});
            continue;
        }
        // The item keeps its student and question, unlike a linking item, which has no grading
        // target.
        packed.items.append({GradingTarget{answer.student.id, answer.question, secondCorrector}, title, *prepared});
        total += bytes;
    }
    return packed;
}

} // namespace zv::CloudBatchPacking
