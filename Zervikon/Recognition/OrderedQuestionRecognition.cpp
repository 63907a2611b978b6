// The question pass of a recognition run: for every group of pages (one pupil's, or a page set
// without one) that has a page of the run and questions still to place, its pages are prepared on
// the work pool and evaluated, and the sure readings become linked starts, the others proposals.
#include "Zervikon/Recognition/OrderedQuestionRecognition.h"

#include "Platform/Ocr/TextRecognition.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Tasks/Cancellation.h"
#include "Platform/Tasks/ClaimedWork.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"
#include "Zervikon/Recognition/QuestionRecognitionGroup.h"

#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

namespace zv::OrderedQuestionRecognition {

namespace {

constexpr double sureReading = 0.97;
// Caps for the anchor made from a teacher's boundary: a first part of 0.4 by 0.1 gives an anchor
// of 0.025 by 0.012 at its top left corner, while a smaller part keeps its own size.
constexpr double manualAnchorWidth = 0.025, manualAnchorHeight = 0.012;
constexpr double groupsStart = 0.55, groupsSpan = 0.43;

// The text form in which pupils are compared with a group's id; a group whose id matches no pupil
// gets a null student below.
QString studentKey(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

Student* studentOf(QList<Student>& students, const QString& key)
{
    for (Student& s : students)
        if (studentKey(s.id) == key)
            return &s;
    return nullptr;
}

const Student* studentOf(const QList<Student>& students, const QString& key)
{
    for (const Student& s : students)
        if (studentKey(s.id) == key)
            return &s;
    return nullptr;
}

// A page without an entry yields an empty value, so it suppresses nothing, just as a project
// without the table does.
bool suppressedOn(const Project& project, const PageRef& page, const QString& number)
{
    return project.suppressedStudentQuestionPages && project.suppressedStudentQuestionPages->value(page).contains(number);
}

} // namespace

namespace Internal {

// Writes one group's result into the project it is given, which may have changed since the
// evaluation; that is why pupil, boundaries, suppressions and missing work are looked up again
// here. First the old readings of the selected pages are cleared, then the ends of known starts
// are written, then the new positions. Returns whether a position was stored, as a start or as a
// proposal; cleared readings and updated ends don't count.
bool applyGroup(Project& project, const GroupResult& group, const QSet<PageRef>& selection, bool preservingConfirmed)
{
    Student* student = studentOf(project.students, group.id);
    // The numbers that have a teacher's boundary now, including one drawn after the evaluation;
    // recognition overwrites neither their ends nor their starts.
    QSet<QString> manual;
    if (student && student->questionBoundaryOverrides)
        for (auto it = student->questionBoundaryOverrides->cbegin(); it != student->questionBoundaryOverrides->cend(); ++it)
            manual.insert(it.key());

    // Clearing comes before storing, since it would otherwise wipe the new proposals and the new
    // starts, which are not among the known ones.
    for (const PageRef& page : group.pages) {
        if (!selection.contains(page))
            continue;
        const auto analysis = project.ocr.find(page);
        if (analysis == project.ocr.end())
            continue;
        // Only anchors of numbers known to start on this very page survive. With known 1 on page P
        // and 3 on page Q, the anchors 1, 2 and 3 on P shrink to 1. The contains test is needed
        // because value gives a default page for an unknown number.
        QMap<QString, QRectF> kept;
        if (analysis->recognizedQuestionAnchors)
            for (auto it = analysis->recognizedQuestionAnchors->cbegin(); it != analysis->recognizedQuestionAnchors->cend(); ++it)
                if (group.known.value(it.key()) == page && group.known.contains(it.key()))
                    kept.insert(it.key(), *it);
        // The table is set even when nothing is kept or none existed: an analysed page ends up
        // with an empty table, not without one.
        analysis->recognizedQuestionAnchors = kept;
        analysis->proposedQuestionAnchors.reset();
        analysis->proposedQuestionEnds.reset();
    }

    // Ends computed for starts that were already known replace the stored ones only when the
    // caller does not preserve what is confirmed.
    if (!preservingConfirmed)
        for (auto it = group.result.knownEnds.cbegin(); it != group.result.knownEnds.cend(); ++it) {
            const QString& number = it.key();
            if (manual.contains(number) || !group.known.contains(number))
                continue;
            const PageRef page = group.known.value(number);
            if (!selection.contains(page) || suppressedOn(project, page, number))
                continue;
            const auto analysis = project.ocr.find(page);
            if (analysis == project.ocr.end())
                continue;
            // The table is optional, so it is copied out or begun empty, changed and put back; the
            // ends of other numbers stay.
            QMap<QString, double> ends = analysis->recognizedQuestionEnds.value_or(QMap<QString, double>());
            ends.insert(number, *it);
            analysis->recognizedQuestionEnds = ends;
        }

    bool stored = false;
    for (auto it = group.result.positions.cbegin(); it != group.result.positions.cend(); ++it) {
        const QString& number = it.key();
        const QuestionCandidate& c = *it;
        if (!selection.contains(c.page))
            continue;
        // Points corrected since the evaluation block a new start: the number has a correction now
        // but was not in gradedBefore. A number corrected before the run still gets its start. If
        // the group had no pupil at evaluation but has one now, a correction blocks as well.
        if (student && student->hasPointCorrection(number) && (!group.hadStudent || !group.gradedBefore.contains(number)))
            continue;
        if (manual.contains(number) || group.known.contains(number))
            continue;
        if (student && student->isMissingWork(number))
            continue;
        if (suppressedOn(project, c.page, number))
            continue;
        // The bounds are cut to the page, and a position with nothing left after that is dropped.
        // What is stored below is the clipped rectangle.
        const std::optional<ScanFragment> fragment = ScanFragment{c.page, c.bounds}.clippedToPage();
        if (!fragment)
            continue;
        const auto analysis = project.ocr.find(c.page);
        if (analysis == project.ocr.end())
            continue;
        // A position without an answer end removes the number's earlier end, so that an end from a
        // previous reading is not paired with the new start.
        const auto setEnd = [&](std::optional<QMap<QString, double>>& table) {
            if (c.answerEnd) {
                QMap<QString, double> ends = table.value_or(QMap<QString, double>());
                ends.insert(number, *c.answerEnd);
                table = ends;
            } else if (table) {
                table->remove(number);
            }
        };
        // A start is sure only with enough confidence and the number as its single reading. For
        // number 2B, the reading 2b at 0.98 is stored as recognised; 2b at 0.96, or 2b and 2d
        // together at 0.99, becomes a proposal.
        if (c.confidence >= sureReading && c.readings == QList<QString>{number.toLower()}) {
            QMap<QString, QRectF> anchors = analysis->recognizedQuestionAnchors.value_or(QMap<QString, QRectF>());
            anchors.insert(number, fragment->bounds);
            analysis->recognizedQuestionAnchors = anchors;
            if (!analysis->recognizedQuestionEnds)
                analysis->recognizedQuestionEnds = QMap<QString, double>();
            setEnd(analysis->recognizedQuestionEnds);
            // Only a sure start is linked to the pupil, in both the anchors and the pages, which
            // must name the same place. A proposal changes the page's analysis alone.
            if (student) {
                QMap<QString, QRectF> own = student->questionAnchors.value_or(QMap<QString, QRectF>());
                own.insert(number, fragment->bounds);
                student->questionAnchors = own;
                student->questionPages.insert(number, c.page);
            }
        } else {
            QMap<QString, QRectF> anchors = analysis->proposedQuestionAnchors.value_or(QMap<QString, QRectF>());
            anchors.insert(number, fragment->bounds);
            analysis->proposedQuestionAnchors = anchors;
            if (!analysis->proposedQuestionEnds)
                analysis->proposedQuestionEnds = QMap<QString, double>();
            setEnd(analysis->proposedQuestionEnds);
        }
        stored = true;
    }
    return stored;
}

} // namespace Internal

using Internal::GroupResult;

namespace {

// Per group the tables of the evaluation; groups with nothing to place are not prepared.
struct Plan {
    // Points into the list of kept groups, as student points into the project; both must stay in
    // place and unchanged while the plans are used.
    const QuestionRecognitionGroup* group = nullptr;
    const Student* student = nullptr;
    QMap<QString, PageRef> known;
    QMap<QString, QRectF> anchors;
    QList<QString> expected;
    // True when at least one expected number has no known start. Other plans are left out of page
    // preparation and evaluation alike.
    bool evaluated = false;
};

// The plans of the kept groups: the known starts (the teacher's boundaries among them) and the
// numbers expected. `found` turns true when a teacher's boundary lies on a selected page.
QList<Plan> groupPlans(const Project& project, const QList<QuestionRecognitionGroup>& kept,
                       const QList<QString>& numbers, const QSet<PageRef>& selection, bool& found)
{
    QList<Plan> plans;
    for (const QuestionRecognitionGroup& group : kept) {
        Plan plan;
        plan.group = &group;
        plan.student = studentOf(project.students, group.id);
        // A start suppressed on its page is not taken as known, so the number is open again and
        // may be found on another page. Its anchor stays in the table here and is filtered out in
        // evaluatePlan.
        for (auto it = group.known.cbegin(); it != group.known.cend(); ++it)
            if (!suppressedOn(project, *it, it.key()))
                plan.known.insert(it.key(), *it);
        plan.anchors = group.anchors;
        // The boundaries come after the recognised starts so that they replace them, and they
        // count even on a page where the number is suppressed.
        if (plan.student && plan.student->questionBoundaryOverrides)
            for (auto it = plan.student->questionBoundaryOverrides->cbegin();
                 it != plan.student->questionBoundaryOverrides->cend(); ++it) {
                if (!it->parts || it->parts->isEmpty())
                    continue;
                // The first part alone gives the start; the later parts matter only for the
                // selection test below.
                const ScanFragment& first = it->parts->front();
                plan.known.insert(it.key(), first.page);
                plan.anchors.insert(it.key(), QRectF(first.bounds.left(), first.bounds.top(),
                                                     std::min(first.bounds.width(), manualAnchorWidth),
                                                     std::min(first.bounds.height(), manualAnchorHeight)));
                if (std::any_of(it->parts->cbegin(), it->parts->cend(),
                                [&](const ScanFragment& part) { return selection.contains(part.page); }))
                    found = true;
            }
        // Work marked as missing is not looked for. The rest keep the project's order, which the
        // alignment relies on as the expected order; a group without a pupil expects all numbers.
        for (const QString& n : numbers)
            if (!plan.student || !plan.student->isMissingWork(n))
                plan.expected.append(n);
        plan.evaluated = std::any_of(plan.expected.cbegin(), plan.expected.cend(),
                                     [&](const QString& n) { return !plan.known.contains(n); });
        plans.append(std::move(plan));
    }
    return plans;
}

// The pages of the groups to evaluate, each a task of the work pool, started just ahead of the
// evaluation: no more pages are prepared at once than a pass reads at once.
class PagePreparation {
public:
    // Copies what the tasks read into a shared constant block, so they need neither the project
    // nor this object. The queue holds the pages of the evaluated plans in plan order, hence
    // takeNext must be called once per evaluated plan, in that order, with that plan's page count.
    PagePreparation(const Project& project, const QList<Plan>& plans, const QList<QString>& numbers, std::stop_token stop)
        : numbers_(numbers), stop_(std::move(stop))
    {
        auto shared = std::make_shared<Shared>();
        for (const ScanFile& scan : project.scans)
            if (!shared->scans.contains(scan.id))
                shared->scans.insert(scan.id, scan);
        shared->ocr = project.ocr;
        shared_ = std::move(shared);
        for (qsizetype i = 0; i < plans.size(); ++i)
            if (plans[i].evaluated)
                for (const PageRef& page : plans[i].group->pages)
                    queue_.append(page);
        atOnce_ = ocr::pageReaders(queue_.size());
        startUpTo(atOnce_);
    }

    // The next `count` queued pages (those that could be read); false when one of them failed.
    bool takeNext(qsizetype count, QList<LocalQuestionRecognition::Page>& prepared)
    {
        // A failed page does not end the loop: the group's remaining pages are still taken, so
        // that next_ lands on the first page of the following group. A page that yields none, such
        // as one in a locked document, is left out without counting as a failure.
        bool failed = false;
        for (qsizetype k = next_; k < next_ + count; ++k) {
            // Keeps the window full: with three at once, waiting for page 2 has pages 0 to 4
            // started, of which 0 and 1 are already taken.
            startUpTo(k + atOnce_);
            try {
                if (auto page = tasks_[k]->take())
                    prepared.append(std::move(*page));
            } catch (const CancellationError&) {
                throw;
            } catch (...) {
                failed = true;
            }
            tasks_[k].reset(); // the prepared page lives on in `prepared` only
        }
        next_ += count;
        return !failed;
    }

private:
    using PageTask = ClaimedWork<std::optional<LocalQuestionRecognition::Page>>;
    struct Shared {
        QHash<QUuid, ScanFile> scans;
        QMap<PageRef, PageAnalysis> ocr;
    };

    void startUpTo(qsizetype count)
    {
        // The number of tasks is also the index of the next page to queue, so each page is started
        // once, and a count beyond the queue is harmless.
        while (tasks_.size() < std::min(count, queue_.size())) {
            const PageRef page = queue_[tasks_.size()];
            tasks_.append(startOnPool<std::optional<LocalQuestionRecognition::Page>>(
                [shared = shared_, page, numbers = numbers_, stop = stop_]() -> std::optional<LocalQuestionRecognition::Page> {
                    throwIfCancelled(stop);
                    const auto scan = shared->scans.constFind(page.scanID);
                    if (scan == shared->scans.cend())
                        return std::nullopt;
                    const pdf::Document document = pdf::Document::open(scan->data());
                    if (!document.isValid() || document.isLocked())
                        return std::nullopt;
                    const auto analysis = shared->ocr.constFind(page);
                    return QuestionRecognitionGroup::preparePage(
                        *scan, document, page, analysis == shared->ocr.cend() ? nullptr : &*analysis, numbers, stop);
                }));
        }
    }

    QList<QString> numbers_;
    std::stop_token stop_;
    std::shared_ptr<const Shared> shared_;
    QList<PageRef> queue_;
    QList<std::shared_ptr<PageTask>> tasks_;
    qsizetype atOnce_ = 0;
    qsizetype next_ = 0; // the first queued page of the next evaluated group
};

// The evaluation of one plan over its prepared pages; none when it failed. `comparing` reports
// that the run compares a page with the references.
std::optional<GroupResult> evaluatePlan(const Plan& plan, const QList<LocalQuestionRecognition::Page>& prepared,
                                        const QList<LocalQuestionRecognition::Reference>& references,
                                        const ModelReader& reader, const QList<QString>& numbers,
                                        const std::function<void()>& comparing, std::stop_token stop)
{
    // The evaluation gets anchors only for numbers with a known start; those of suppressed starts
    // fall away here.
    QMap<QString, QRectF> confirmedAnchors;
    for (auto it = plan.anchors.cbegin(); it != plan.anchors.cend(); ++it)
        if (plan.known.contains(it.key()))
            confirmedAnchors.insert(it.key(), *it);
    GroupResult result;
    try {
        result.result = LocalQuestionRecognition::evaluate(
            prepared, plan.expected, plan.known, confirmedAnchors, references, reader,
            [&](qsizetype, bool compare) {
                if (compare)
                    comparing();
            },
            stop);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // A failure costs only this group its result; the caller goes on with the next one. A
        // cancellation, by contrast, ends the whole run.
        return std::nullopt;
    }
    throwIfCancelled(stop);
    result.id = plan.group->id;
    result.pages = plan.group->pages;
    result.known = plan.known;
    // The pupil's state at evaluation time, kept so that applyGroup can tell corrections made
    // later from those already there.
    result.hadStudent = plan.student != nullptr;
    if (plan.student)
        for (const QString& n : numbers)
            if (plan.student->hasPointCorrection(n))
                result.gradedBefore.insert(n);
    return result;
}

} // namespace

Outcome recognizeOrderedQuestions(const Project& project, const QList<PageRef>& pages, const ModelReader& reader,
                                  bool preservingConfirmed, const Report& report, std::stop_token stop)
{
    const QSet<PageRef> selection(pages.cbegin(), pages.cend());
    const auto inSelection = [&](const QList<PageRef>& list) {
        return std::any_of(list.cbegin(), list.cend(), [&](const PageRef& p) { return selection.contains(p); });
    };
    QList<QuestionRecognitionGroup> kept;
    for (QuestionRecognitionGroup& group : QuestionRecognitionGroup::groups(project))
        if (inSelection(group.pages))
            kept.append(std::move(group));
    QList<QString> numbers;
    for (const Question& q : project.questions)
        numbers.append(q.number);
    // Counts as found from the start when a selected page is among a group's framedPages;
    // groupPlans and the stored positions can still turn it true.
    bool found = std::any_of(kept.cbegin(), kept.cend(), [&](const QuestionRecognitionGroup& g) {
        return std::any_of(g.framedPages.cbegin(), g.framedPages.cend(), [&](const PageRef& p) { return selection.contains(p); });
    });
    const auto progress = [&](const std::optional<QString>& text, std::optional<double> fraction) {
        if (report)
            report(text, fraction);
    };
    const QList<Plan> plans = groupPlans(project, kept, numbers, selection, found);

    // The reference excerpts, prepared beside the first groups' pages when a group is evaluated.
    std::shared_ptr<ClaimedWork<QList<LocalQuestionRecognition::Reference>>> references;
    // Started before the pages so that it runs beside them, and not at all when no group needs
    // evaluating. The task holds its own copies of the project's parts.
    if (std::any_of(plans.cbegin(), plans.cend(), [](const Plan& p) { return p.evaluated; }))
        references = startOnPool<QList<LocalQuestionRecognition::Reference>>(
            [solution = project.solution, exercise = project.exercise, questions = project.questions, stop] {
                return LocalQuestionRecognition::prepareReferences(solution, exercise, questions, stop);
            });
    PagePreparation preparation(project, plans, numbers, stop);

    QList<LocalQuestionRecognition::Reference> referenceList;
    bool referencesTaken = false;
    QList<GroupResult> results;
    for (qsizetype i = 0; i < plans.size(); ++i) {
        throwIfCancelled(stop);
        const Plan& plan = plans[i];
        // Groups that are skipped count too, so the text and the fraction advance over all plans.
        progress(QStringLiteral("Kantlijnen lezen · %1/%2").arg(i + 1).arg(plans.size()),
                 groupsStart + groupsSpan * double(i) / double(plans.size()));
        if (!plan.evaluated)
            continue;
        // Taken once, at the first evaluated group. If the preparation failed, the list stays
        // empty and the groups are evaluated without a reference pass.
        if (!referencesTaken && references) {
            try {
                referenceList = references->take();
            } catch (const CancellationError&) {
                throw;
            } catch (...) {
            }
            throwIfCancelled(stop);
            referencesTaken = true;
        }
        QList<LocalQuestionRecognition::Page> prepared;
        const bool complete = preparation.takeNext(plan.group->pages.size(), prepared);
        throwIfCancelled(stop);
        // With a failed page the whole group is skipped, so its earlier readings stay as they were
        // instead of being cleared for a partial result.
        if (!complete)
            continue;
        const QString comparing = QStringLiteral("Uitwerkingen vergelijken · %1/%2").arg(i + 1).arg(plans.size());
        if (std::optional<GroupResult> result = evaluatePlan(
                plan, prepared, referenceList, reader, numbers, [&] { progress(comparing, std::nullopt); }, stop))
            results.append(std::move(*result));
    }

    // Whether a start is stored, as the edit will find it on the project as it is now.
    Project copy = project;
    // applyGroup stands left of the or, so that it runs for every result even when found is
    // already true.
    for (const GroupResult& r : results)
        found = Internal::applyGroup(copy, r, selection, preservingConfirmed) || found;
    // The edit owns copies of the results and can run later, on a project that has moved on. It
    // reports a change by comparing the two tables applyGroup writes, because cleared proposals or
    // new ends also count, which applyGroup's own return value does not tell.
    return {[results, selection, preservingConfirmed](Project& current) {
                const Project before = current;
                for (const GroupResult& r : results)
                    Internal::applyGroup(current, r, selection, preservingConfirmed);
                return !(current.ocr == before.ocr && current.students == before.students);
            },
            found};
}

} // namespace zv::OrderedQuestionRecognition
