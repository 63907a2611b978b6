/*
 * Works out what is drawn over each scan page: marks, score labels, and header and footer
 * annotations. pageCorrections gathers them per page, splitting marks with pageLayers and taking
 * the scores from scanScoreLabels. A score goes to its stored position, else to the question's
 * linked range, else to the page unframedCorrectionPage picks; rememberUnframedScore stores such a
 * page in the student. Overloads that take a Project build a LinkingValues for that one call, so a
 * caller with several calls can build it once and pass it in.
 */
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/DisplayNumbers.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/Model/ZervikonPreferences.h"

namespace zv {

// A mark on page 2 with its comment on page 3 becomes a glyph without comment on page 2 and a note
// on page 3, both with the mark's id. Other marks come back whole as one layer.
QList<ErrorMark> ErrorMark::pageLayers() const
{
    if (!commentPage || *commentPage == page || !comment || comment->isEmpty())
        return {*this};
    QList<ErrorMark> layers;
    if (drawsCorrectionGlyph()) {
        ErrorMark glyph = *this;
        glyph.comment.reset();
        glyph.commentOrigin.reset();
        glyph.commentPage.reset();
        layers.append(glyph);
    }
    ErrorMark note = *this;
    note.page = *commentPage;
    note.noteOnly = true;
    // The note is now on that page itself; without this reset it would still carry a page to split
    // off to.
    note.commentPage.reset();
    layers.append(note);
    return layers;
}

namespace ProjectCorrectionLayers {

namespace {

// The tick numbers of a student's marks, by the grading rules' tick numbering.
QMap<QUuid, qint64> curlNumbers(const Student& s, const QMap<QString, qint64>& maximumsByQuestion)
{
    QHash<QString, qint64> maximums;
    for (auto it = maximumsByQuestion.cbegin(); it != maximumsByQuestion.cend(); ++it)
        maximums.insert(it.key(), it.value());
    const QHash<QUuid, qint64> numbers = s.curlNumbers(maximums);
    QMap<QUuid, qint64> out;
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

QList<PageRef> scorePages(const Project& project, const Student& student)
{
    return scorePages(LinkingValues(project), student);
}

QList<PageRef> scorePages(const LinkingValues& linking, const Student& student) { return linking.orderedPages(student); }

// Tries the stored placement, then the first mark for the question, then its question page. Each
// counts only if its page is in `within`; otherwise the next is tried. A placement needs no origin
// here.
std::optional<PageRef> unframedCorrectionPage(const Project& project, const Student& student, const QString& number,
                                              const QSet<PageRef>& within)
{
    Q_UNUSED(project);
    if (student.scorePlacements) {
        const auto placement = student.scorePlacements->constFind(number);
        if (placement != student.scorePlacements->constEnd() && within.contains(placement->page))
            return placement->page;
    }
    for (const ErrorMark& mark : student.marks)
        if (mark.questionID == number && within.contains(mark.page))
            return mark.page;
    // The question page counts only once points were awarded; a placement or a mark counts without
    // them.
    if (!student.awardedPoints(number))
        return std::nullopt;
    const auto questionPage = student.questionPages.constFind(number);
    if (questionPage != student.questionPages.constEnd() && within.contains(*questionPage))
        return *questionPage;
    return std::nullopt;
}

void rememberUnframedScore(const Project& project, const PageRef& page, const QString& number, Student& student)
{
    rememberUnframedScore(LinkingValues(project), page, number, student);
}

void rememberUnframedScore(const LinkingValues& linking, const PageRef& page, const QString& number, Student& student)
{
    const Project& project = linking.project();
    const QList<PageRef> pages = scorePages(linking, student);
    const QSet<PageRef> scoreSet(pages.cbegin(), pages.cend());
    if (!scoreSet.contains(page))
        return;
    // A placement on one of the student's pages stands; one on any other page is replaced below.
    if (student.scorePlacements) {
        const auto it = student.scorePlacements->constFind(number);
        if (it != student.scorePlacements->cend() && scoreSet.contains(it->page))
            return;
    }
    if (linking.ranges(student, pages).linkedRange(number))
        return;
    // A page the question's corrections already point to wins over `page`: with a mark on page 2
    // and a call for page 3, page 2 is stored. The placement gets no origin, so scanScoreLabels
    // does not take it as a position but still finds its page through unframedCorrectionPage.
    const PageRef target = unframedCorrectionPage(project, student, number, scoreSet).value_or(page);
    if (!student.scorePlacements)
        student.scorePlacements.emplace();
    (*student.scorePlacements)[number] = ScorePlacement{target, std::nullopt, std::nullopt};
}

QList<ScanScoreLabel> scanScoreLabels(const Project& project, const Student& student, const QSet<PageRef>& on,
                                      bool forOverprint)
{
    return scanScoreLabels(LinkingValues(project), student, on, forOverprint);
}

QList<ScanScoreLabel> scanScoreLabels(const LinkingValues& linking, const Student& student, const QSet<PageRef>& on,
                                      bool forOverprint)
{
    const Project& project = linking.project();
    if (student.scores.isEmpty() && (!student.notAttempted || student.notAttempted->isEmpty()))
        return {};
    const QList<PageRef> pages = scorePages(linking, student);
    const QSet<PageRef> scoreSet(pages.begin(), pages.end());
    if (!scoreSet.intersects(on))
        return {};
    const StudentQuestionRanges placement = linking.ranges(student, pages);

    QHash<PageRef, int> fallbackCount;
    QList<ScanScoreLabel> labels;
    // Questions whose label lands outside `on` are worked out too: they take their fallback slot
    // before the filter, so a label keeps its slot whichever pages are asked for.
    for (const Question& question : project.questions) {
        const QString& number = question.number;
        const std::optional<qint64> earned = student.awardedPoints(number);
        if (!earned)
            continue;

        // The page, the stored placement and the range of the label.
        PageRef page;
        std::optional<ScorePlacement> stored;
        std::optional<ScanQuestionRange> range;
        const std::optional<ScanQuestionRange> linked = placement.linkedRange(number);
        // Without stored placements this is an empty iterator that must not be compared, so the
        // test below has to begin with student.scorePlacements.
        const auto placed = student.scorePlacements ? student.scorePlacements->constFind(number)
                                                    : QMap<QString, ScorePlacement>::const_iterator();
        // Both ends of 0 to 1 count. An origin with x = 1.02 is passed over, and the score goes to
        // the linked range or the unframed page.
        const bool usable = student.scorePlacements && placed != student.scorePlacements->constEnd() &&
                            scoreSet.contains(placed->page) && placed->origin && placed->origin->x() >= 0 &&
                            placed->origin->x() <= 1 && placed->origin->y() >= 0 && placed->origin->y() <= 1;
        if (usable) {
            page = placed->page;
            stored = *placed;
        } else if (!linked) {
            const auto unframed = unframedCorrectionPage(project, student, number, scoreSet);
            if (!unframed)
                continue;
            page = *unframed;
        } else if (linked->parts.isEmpty()) {
            // Linked, but without a part to take a page from; the unframed page is not tried.
            continue;
        } else {
            page = linked->parts.front().page;
            range = linked;
        }
        // In an overprint a question that was not attempted gets a label only if it has a linked
        // range, even when a position is stored.
        if (forOverprint && student.isNotAttempted(number) && !range && !linked)
            continue;

        PDFExportScore score;
        score.earned = *earned;
        score.maximum = question.maxPoints;
        if (stored)
            score.origin = stored->origin;
        if (range && range->parts.front().page == page)
            score.questionFrame = range->parts.front().bounds;
        if (!score.origin && !score.questionFrame) {
            const auto mark = std::find_if(student.marks.begin(), student.marks.end(), [&](const ErrorMark& m) {
                return m.questionID == number && m.page == page;
            });
            if (mark != student.marks.end()) {
                score.anchor = QRectF(0.09, mark->y, 0, 0);
            } else {
                // Fills columns of 36 from the top left: n = 0 gives (0.025, 0.035), n = 35 gives
                // y = 0.91, and n = 36 starts the next column at (0.1, 0.035). The division has to
                // stay an integer one.
                const int n = fallbackCount.value(page, 0);
                fallbackCount.insert(page, n + 1);
                score.anchor = QRectF(0.025 + 0.075 * (n / 36), 0.035 + 0.025 * (n % 36), 0, 0);
            }
        }
        std::optional<ScoreComment> comment;
        if (student.scoreComments) {
            const auto it = student.scoreComments->constFind(number);
            if (it != student.scoreComments->constEnd())
                comment = *it;
        }
        // The comment is split off only if it names another of the student's pages. One that names
        // a page outside them stays with the score and is not dropped.
        const bool separate = comment && comment->page && *comment->page != page && scoreSet.contains(*comment->page);
        score.notAttempted = student.isNotAttempted(number);
        score.marginCenterX = project.scoreMarginCenterX(page);
        if (stored)
            score.snappedCenterX = stored->snappedCenterX;
        if (!separate)
            score.comment = comment;
        score.drawsScore = true;

        if (on.contains(page))
            labels.append({number, page, score});
        // Filtered apart from the score, so a request for just the comment's page yields this
        // carrier alone. drawsScore is off so that the score does not appear twice.
        if (separate && on.contains(*comment->page)) {
            PDFExportScore carrier = score;
            carrier.drawsScore = false;
            carrier.comment = comment;
            labels.append({number, *comment->page, carrier});
        }
    }
    return labels;
}

QHash<PageRef, PageCorrections> pageCorrections(const Project& project, const QSet<PageRef>& pages, bool forOverprint,
                                                bool includeProvisionalGrade,
                                                const std::optional<QString>& referenceName)
{
    return pageCorrections(LinkingValues(project), pages, forOverprint, includeProvisionalGrade, referenceName);
}

QHash<PageRef, PageCorrections> pageCorrections(const LinkingValues& linking, const QSet<PageRef>& pages,
                                                bool forOverprint, bool includeProvisionalGrade,
                                                const std::optional<QString>& referenceName)
{
    const Project& project = linking.project();
    QHash<PageRef, PageCorrections> result;
    if (pages.isEmpty())
        return result;
    const bool numbered = Preferences::standard().boolValue(ZervikonPreferences::numberGradingCurlsKey).value_or(false);
    QMap<QString, qint64> maximums;
    // With numbering off the map stays empty. A question number listed twice keeps its first
    // maximum.
    if (numbered)
        for (const Question& q : project.questions)
            if (!maximums.contains(q.number))
                maximums.insert(q.number, q.maxPoints);

    for (const Student& student : project.students) {
        QList<ErrorMark> layers;
        // The layer's page is tested, not the mark's: a note on a requested page counts even if
        // its mark is elsewhere.
        for (const ErrorMark& mark : student.paperMarks())
            for (const ErrorMark& layer : mark.pageLayers())
                if (pages.contains(layer.page))
                    layers.append(layer);
        // Computed from the whole student, not from the layers kept, so a tick has the same number
        // whichever pages are requested.
        const QMap<QUuid, qint64> numbers =
            numbered && !layers.isEmpty() ? curlNumbers(student, maximums) : QMap<QUuid, qint64>();

        // Guards only the scores and the header; the layers collected above are added either way.
        const bool hasRequestedPage =
            std::any_of(student.pages.begin(), student.pages.end(), [&](const PageRef& p) { return pages.contains(p); });
        if (hasRequestedPage) {
            for (const ScanScoreLabel& label : scanScoreLabels(linking, student, pages, forOverprint))
                result[label.page].scores.append(label);
            const QList<ExamPaperAnnotation> header =
                forOverprint ? ExamPaperAnnotations::overprintLabels(student, project, pages)
                             : ExamPaperAnnotations::labels(student, project, pages, includeProvisionalGrade,
                                                            DisplayNumbers::locale());
            for (const ExamPaperAnnotation& a : header)
                result[a.page].paperAnnotations.append(a);
        }
        for (const ErrorMark& layer : layers) {
            PageCorrections& page = result[layer.page];
            page.marks.append(layer);
            // Both layers of a split mark have its id, so the number is entered on each page where
            // one lands.
            const auto number = numbers.constFind(layer.id);
            if (maximums.contains(layer.questionID) && number != numbers.constEnd())
                page.curlNumbers.insert(layer.id, *number);
        }
    }
    // Added after all students, so footers follow the header annotations in a page's list.
    for (const ExamPaperAnnotation& footer : ExamPaperAnnotations::footers(project, pages, referenceName))
        result[footer.page].paperAnnotations.append(footer);
    return result;
}

} // namespace ProjectCorrectionLayers
} // namespace zv
