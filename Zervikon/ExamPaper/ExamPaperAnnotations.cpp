/*
 * Builds the total, grade and footer texts for student pages and finds the frames they go in.
 * labels adds up the points, picks the pages that may carry a header and asks resolvedHeader for
 * each page's frames; header answers the same frame question for a single page. footers works out
 * the set each page belongs to, fills the token values and renders the template. Frames are
 * fractions of the page from 0 to 1, and functions that find nothing return an empty list or no
 * value. Both routes read points, norm and grading method through the same helpers, so header and
 * footer count alike.
 */
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ExamPaper/ExamPaperRecognition.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/DisplayNumbers.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/Results/ResultsSummary.h"

#include <QHash>

#include <cmath>

namespace zv::ExamPaperAnnotations {

namespace exam_paper_annotations {

// The printed name field of the school's answer paper (the name reading's default field).
const QRectF collegeNameField(0.363, 0.036, 0.51, 0.06);
const QRectF defaultGradeFrame(0.884, 0.076, 0.088, 0.06);
const QRectF defaultTotalFrame(0.029, 0.08, 0.089, 0.06);

// A frame that can be drawn: finite and not empty, cut to the page; none otherwise.
std::optional<QRectF> usableBox(const std::optional<QRectF>& candidate)
{
    if (!candidate)
        return std::nullopt;
    // Normalising turns a frame dragged backwards the right way round: left 0.5 with width -0.2
    // becomes left 0.3 with width 0.2.
    const QRectF r = candidate->normalized();
    // The finite test is needed beside isEmpty, because a NaN width compares false with everything
    // and would not count as empty.
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()) ||
        r.isNull() || r.isEmpty())
        return std::nullopt;
    const QRectF unit(0, 0, 1, 1);
    if (r.left() >= 0 && r.top() >= 0 && r.right() <= 1 && r.bottom() <= 1)
        return r;
    // A frame partly off the page keeps the part on it: left 0.9 with width 0.2 is cut to width
    // 0.1. One wholly outside leaves nothing and counts as absent.
    const QRectF clipped = r.intersected(unit);
    if (clipped.isNull() || clipped.isEmpty())
        return std::nullopt;
    return clipped;
}

// What one call reads of the project once, for all its pages.
struct FrameInputs {
    // Held by reference, so a FrameInputs must not outlive its project.
    const Project& project;
    bool gradeFrame = true;
    bool totalFrame = true;

    explicit FrameInputs(const Project& p) : project(p)
    {
        const ProjectExportOptions options = p.resolvedExportOptions();
        gradeFrame = options.includesGradeFrame();
        totalFrame = options.includesTotalFrame();
    }
};

// The frames of one page. `defaults`: a sheet front, where frames are expected even when nothing
// was recognised; `manualOnly`: only the teacher's own frames count.
std::optional<ExamPaperHeader> resolvedHeader(const PageRef& page, const FrameInputs& inputs, bool defaults,
                                              bool manualOnly)
{
    // Each source fills its own header first, and the choice between them is made per field
    // further down, so one page can mix a manual grade frame with a recognised total.
    const Project& project = inputs.project;

    // The recognised frames: the stored header's, else the ones its text lines give.
    ExamPaperHeader recognised;
    if (!manualOnly) {
        const auto analysis = project.ocr.constFind(page);
        if (analysis != project.ocr.constEnd()) {
            // Without a stored header every field starts empty and goes on to the frames derived
            // from the text lines.
            const ExamPaperHeader stored = analysis->examHeader.value_or(ExamPaperHeader());
            // The outer optional says whether recognition has run, the inner one whether it found
            // a header. It therefore runs at most once per page, also when it finds nothing, and
            // not at all when the stored frames suffice.
            std::optional<std::optional<ExamPaperHeader>> derived;
            for (const ExamPaperField field : allExamPaperFields) {
                // A stored frame that cannot be drawn counts as missing, so the derived one still
                // gets its chance.
                recognised[field] = usableBox(stored[field]);
                if (recognised[field] || !analysis->boxes)
                    continue;
                if (!derived)
                    derived = ExamPaperRecognition::header(*analysis->boxes);
                if (*derived)
                    recognised[field] = usableBox((**derived)[field]);
            }
        }
    }

    // A variant read from a project file was never checked: its frames count only when usable.
    ExamPaperHeader variant;
    // Filled only where defaults are expected; elsewhere the variant stays empty.
    if (defaults && project.examPaper)
        if (const std::optional<ExamPaperLogicalPage> logical = project.examPaper->pageDefaults(page.pageIndex))
            for (const ExamPaperField field : allExamPaperFields)
                variant[field] = usableBox(logical->fields[field]);

    // An unusable manual frame stays empty here too, and the field then falls back to the
    // recognised frame instead of vanishing.
    ExamPaperHeader manual;
    if (project.manualNameRegions) {
        const auto it = project.manualNameRegions->constFind(page);
        if (it != project.manualNameRegions->constEnd())
            manual.name = usableBox(*it);
    }
    if (project.manualExamScoreRegions) {
        const auto it = project.manualExamScoreRegions->constFind(page);
        if (it != project.manualExamScoreRegions->constEnd())
            for (const ExamPaperField field : {ExamPaperField::grade, ExamPaperField::total})
                if (it->contains(field))
                    manual[field] = usableBox(it->value(field));
    }

    // Per field the teacher's frame, else the recognised one, else (where frames are expected)
    // the variant's or the standard one. The name is expected, too, beside a recognised grade and
    // total.
    const ExamPaperHeader standard{collegeNameField, defaultGradeFrame, defaultTotalFrame};
    ExamPaperHeader h;
    for (const ExamPaperField field : allExamPaperFields) {
        // Example: a page that is no front has a recognised grade and total but no name. The name
        // is then expected, the variant is empty, and the frame becomes collegeNameField.
        const bool expected = defaults || (field == ExamPaperField::name && recognised.grade && recognised.total);
        if (manual[field])
            h[field] = manual[field];
        else if (recognised[field])
            h[field] = recognised[field];
        else if (expected)
            h[field] = variant[field].value_or(*standard[field]);
    }

    // Suppression follows the choice of frames, so it removes even one the teacher placed. Done
    // earlier, the fallback would fill the field again.
    if (project.suppressedExamFields) {
        const auto it = project.suppressedExamFields->constFind(page);
        if (it != project.suppressedExamFields->constEnd())
            for (const ExamPaperField field : *it)
                h[field].reset();
    }
    // The export switches cover grade and total only; a name frame stays whatever they say.
    if (!inputs.gradeFrame)
        h.grade.reset();
    if (!inputs.totalFrame)
        h.total.reset();
    // A header without any frame is reported as none, so a returned header has at least one field
    // set.
    if (!h.name && !h.grade && !h.total)
        return std::nullopt;
    return h;
}

// The pointer leads into project.scans and holds only while that list is unchanged; null when no
// scan has the id.
const ScanFile* scanOf(const Project& project, const QUuid& id)
{
    for (const ScanFile& scan : project.scans)
        if (scan.id == id)
            return &scan;
    return nullptr;
}

// Counts every question, graded or not, so a half-graded student is shown against the full
// maximum.
qint64 maximumPoints(const Project& project)
{
    qint64 maximum = 0;
    for (const Question& q : project.questions)
        maximum += q.maxPoints;
    return maximum;
}

// The student's points over the graded questions; none when no question has a value.
struct Points {
    qint64 total = 0;
    qint64 graded = 0;
};

// An awarded 0 counts as graded, a missing value does not: values 3, 0 and none give a total of 3
// over 2 graded questions.
Points pointsOf(const Student& student, const Project& project)
{
    Points p;
    for (const Question& q : project.questions)
        if (const std::optional<qint64> value = student.awardedPoints(q.number)) {
            p.total += *value;
            ++p.graded;
        }
    return p;
}

// A project without its own norm counts with 0.5, and one without a method with cito; labels and
// footerValues both come here for them.
double normOf(const Project& project) { return project.provisionalNorm.value_or(0.5); }
ProvisionalGradeMethod methodOf(const Project& project)
{
    return project.provisionalGradeMethod.value_or(ProvisionalGradeMethod::cito);
}

// Text of only spaces counts as missing and gives the fallback; other text loses its outer spaces.
QString trimmedOr(const std::optional<QString>& text, const QString& fallback)
{
    const QString t = text ? text->trimmed() : QString();
    return t.isEmpty() ? fallback : t;
}

} // namespace exam_paper_annotations

using namespace exam_paper_annotations;

// Texts are worked out once for the student, then placed on each page that belongs to the student,
// is asked for and has a frame.
QList<ExamPaperAnnotation> labels(const Student& student, const Project& project, const QSet<PageRef>& pages,
                                  bool includeProvisionalGrade, const QLocale& locale)
{
    const Points points = pointsOf(student, project);
    // A student with nothing graded gets no labels at all, not a total of 0.
    if (points.graded == 0)
        return {};
    const qint64 maximum = maximumPoints(project);
    const QString totalText = QString::number(points.total) + u'/' + QString::number(maximum);
    std::optional<QString> gradeText;
    // Comparing the graded count with the number of questions lets a fully graded student through
    // without finalised grades. provisionalGrade may still give none, and then only the total is
    // printed. A grade of exactly 10 or 1 gets no decimals, others get one.
    if (project.gradesFinalized.value_or(false) || includeProvisionalGrade || points.graded == project.questions.size())
        if (const std::optional<double> grade =
                ResultsSummary::provisionalGrade(points.total, maximum, normOf(project), methodOf(project)))
            gradeText = DisplayNumbers::fixed(*grade, *grade == 10 || *grade == 1 ? 0 : 1, locale);

    // The student's pages as a set, for the membership tests below; the output order comes from
    // the scans, not from student.pages.
    const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
    QList<const ScanFile*> scans;
    for (const ScanFile& scan : project.scans)
        if (std::any_of(student.pages.cbegin(), student.pages.cend(), [&](const PageRef& p) { return p.scanID == scan.id; }))
            scans.append(&scan);
    // When all the student's pages lie in one scan without physical sheets, the first of them in
    // scan order acts as the sheet front. The requested pages play no part here: asking for the
    // second page alone does not make it a front.
    std::optional<PageRef> looseFront;
    if (scans.size() == 1 && scans.front()->physicalSheetGroups().isEmpty())
        for (const PageRef& page : scans.front()->pages())
            if (own.contains(page)) {
                looseFront = page;
                break;
            }

    const FrameInputs inputs(project);
    QList<ExamPaperAnnotation> result;
    for (const ScanFile* scan : scans) {
        // The first index of each confirmed sheet is its front; sheetPages holds the fronts as
        // well, so an inner page is one in sheetPages but not in fronts.
        QSet<qint64> fronts, sheetPages;
        for (const QList<qint64>& sheet : scan->confirmedExamSheetGroups()) {
            if (!sheet.isEmpty())
                fronts.insert(sheet.front());
            for (const qint64 index : sheet)
                sheetPages.insert(index);
        }
        for (const PageRef& page : scan->pages()) {
            if (!own.contains(page) || !pages.contains(page))
                continue;
            const bool front = fronts.contains(page.pageIndex);
            const bool inner = !front && sheetPages.contains(page.pageIndex);
            // Inner pages of a sheet are skipped unless the teacher placed score frames on them,
            // so a stray recognition there prints no second total.
            if (inner && !(project.manualExamScoreRegions && project.manualExamScoreRegions->contains(page)))
                continue;
            // An empty looseFront equals no page, so this adds nothing when the student has
            // confirmed sheets or several scans.
            const bool defaults = front || page == looseFront;
            // Passing inner as manualOnly keeps recognised frames out on inner pages.
            const std::optional<ExamPaperHeader> frames = resolvedHeader(page, inputs, defaults, inner);
            if (!frames)
                continue;
            QMap<ExamPaperAnnotationKind, QPointF> centers;
            // A page without stored centres gives an empty map, and centerOf then returns none for
            // each kind.
            if (student.examPaperAnnotationCenters)
                centers = student.examPaperAnnotationCenters->value(page);
            auto centerOf = [&](ExamPaperAnnotationKind kind) -> std::optional<QPointF> {
                const auto it = centers.constFind(kind);
                return it == centers.constEnd() ? std::nullopt : std::optional<QPointF>(*it);
            };
            // A page whose only frame is the name adds nothing: the name frame is resolved but no
            // label is made for it.
            if (frames->total)
                result.append({ExamPaperAnnotationKind::total, page, totalText, *frames->total,
                               centerOf(ExamPaperAnnotationKind::total)});
            if (gradeText && frames->grade)
                result.append({ExamPaperAnnotationKind::grade, page, *gradeText, *frames->grade,
                               centerOf(ExamPaperAnnotationKind::grade)});
        }
    }
    return result;
}

QList<ExamPaperAnnotation> overprintLabels(const Student& student, const Project& project, const QSet<PageRef>& pages)
{
    const ProjectExportOptions options = project.resolvedExportOptions();
    const bool grade = options.includesGradeFrame(), total = options.includesTotalFrame();
    if (!grade && !total)
        return {};
    // The grade switch doubles as includeProvisionalGrade, so an overprint with the grade frame on
    // shows the grade before grades are finalised.
    QList<ExamPaperAnnotation> result = labels(student, project, pages, grade, QLocale(QStringLiteral("nl_NL")));
    result.removeIf([&](const ExamPaperAnnotation& a) {
        return (a.kind == ExamPaperAnnotationKind::total && !total) || (a.kind == ExamPaperAnnotationKind::grade && !grade);
    });
    return result;
}

std::optional<ExamPaperHeader> header(const PageRef& page, const Project& project,
                                      const std::optional<QSet<PageRef>>& looseFronts)
{
    // Unknown scans, indices outside 0 to pageCount - 1 and removed pages have no header.
    const ScanFile* scan = scanOf(project, page.scanID);
    if (!scan || page.pageIndex < 0 || page.pageIndex >= scan->pageCount() ||
        (scan->removedPageIndices && scan->removedPageIndices->contains(page.pageIndex)))
        return std::nullopt;
    // Confirmed fronts get defaults. Otherwise only a scan without physical sheets can, through
    // the loose fronts; an unconfirmed page of a scan with sheets gets none.
    bool defaults = false;
    if (scan->confirmedExamFrontIndices().contains(page.pageIndex))
        defaults = true;
    else if (scan->physicalSheetGroups().isEmpty())
        defaults = looseFronts ? looseFronts->contains(page) : looseSetFronts(project).contains(page);
    // manualOnly is false here, so unlike labels this also returns recognised frames on the inner
    // pages of a sheet.
    return resolvedHeader(page, FrameInputs(project), defaults, false);
}

QSet<PageRef> looseSetFronts(const Project& project)
{
    // The scan ids are gathered first, so that a project with physical sheets in every scan skips
    // the work of building linking sheets.
    QSet<QUuid> loose;
    for (const ScanFile& scan : project.scans)
        if (scan.physicalSheetGroups().isEmpty())
            loose.insert(scan.id);
    QSet<PageRef> fronts;
    if (loose.isEmpty())
        return fronts;
    // The scan of a sheet's first page decides whether the sheet counts as loose.
    for (const QList<PageRef>& sheet : BookletSupport::linkingSheets(project))
        if (!sheet.isEmpty() && loose.contains(sheet.front().scanID))
            fronts.insert(sheet.front());
    return fronts;
}

// Without a student the name reads as not linked, and score and grade become the dash; class, norm
// and reference are still filled.
TokenValues footerValues(const Student* student, const Project& project, qint64 position, qint64 totalPages,
                         const QString& reference, ExamPaperFooterLanguage language)
{
    const bool english = language == ExamPaperFooterLanguage::english;
    const QLocale locale(english ? QStringLiteral("en_GB") : QStringLiteral("nl_NL"));
    const QString& dash = TokenTemplates::missingValue;
    const double norm = normOf(project);
    const ProvisionalGradeMethod method = methodOf(project);
    const qint64 maximum = maximumPoints(project);

    QString score = dash, grade = dash;
    const Points points = student ? pointsOf(*student, project) : Points{};
    // Both conditions are needed: without graded questions there is no score yet, and a maximum of
    // 0 would give a score out of nothing.
    if (points.graded > 0 && maximum > 0) {
        score = QString::number(points.total) + u'/' + QString::number(maximum);
        if (const std::optional<double> g = ResultsSummary::provisionalGrade(points.total, maximum, norm, method)) {
            // One decimal here even for 10 and 1, unlike the header label. Until grades are
            // finalised the text carries the provisional suffix, which gradeLabel takes over as
            // well.
            grade = DisplayNumbers::fixed(*g, 1, locale);
            if (!project.gradesFinalized.value_or(false))
                grade += english ? QStringLiteral(" (provisional)") : QStringLiteral(" (voorlopig)");
        }
    }
    const QString page = QString::number(position) + u'/' + QString::number(totalPages);

    TokenValues v;
    v.insert(QStringLiteral("student"),
             trimmedOr(student ? std::optional(student->name) : std::nullopt,
                       english ? QStringLiteral("Not linked") : QStringLiteral("Niet gekoppeld")));
    v.insert(QStringLiteral("class"), trimmedOr(project.className, english ? QStringLiteral("Class") : QStringLiteral("Klas")));
    v.insert(QStringLiteral("page"), page);
    v.insert(QStringLiteral("pageLabel"), (english ? QStringLiteral("page ") : QStringLiteral("pagina ")) + page);
    v.insert(QStringLiteral("score"), score);
    v.insert(QStringLiteral("scoreLabel"), (english ? QStringLiteral("points ") : QStringLiteral("scorepunten ")) + score);
    v.insert(QStringLiteral("grade"), grade);
    v.insert(QStringLiteral("gradeLabel"), (english ? QStringLiteral("grade ") : QStringLiteral("cijfer ")) + grade);
    // A norm that is infinite or NaN shows the dash instead of a number.
    v.insert(QStringLiteral("nTerm"), std::isfinite(norm) ? DisplayNumbers::decimal(norm, 1, 2, locale) : dash);
    v.insert(QStringLiteral("norm"), method == ProvisionalGradeMethod::cito ? QStringLiteral("Cito")
                                     : english                              ? QStringLiteral("Standard")
                                                                            : QStringLiteral("Standaard"));
    v.insert(QStringLiteral("reference"), reference);
    return v;
}

QList<ExamPaperAnnotation> footers(const Project& project, const QSet<PageRef>& pages,
                                   const std::optional<QString>& referenceName)
{
    const ProjectExportOptions options = project.resolvedExportOptions();
    if (!options.includesFooter() || pages.isEmpty())
        return {};
    const ExamPaperFooterLanguage language = options.footerLanguage;
    const QList<PageRef> all = project.allPages();
    const QString reference =
        trimmedOr(referenceName, language == ExamPaperFooterLanguage::english ? QStringLiteral("Untitled")
                                                                              : QStringLiteral("Naamloos"));
    // Twice an A4 page's height in points: the box sits the text's height above 0.967 of the page.
    const double textHeight = CorrectionText(QStringLiteral("Ag"), PDFSupport::footerFont(), Qt::black).naturalSize().height();
    // The division gives half the text height as a fraction of the page. For a text 12 points high
    // that is about 0.007, so the box starts near 0.960 and, being 0.024 high, ends near 0.984.
    const QRectF box(0.04, 0.967 - textHeight / 1683.78, 0.92, 0.024);
    const QString footerTemplate =
        Preferences::standard().stringValue(TokenTemplates::footerKey).value_or(TokenTemplates::defaultFooter());

    // The first student holding each page, and each student's pages in the order of all pages.
    QHash<PageRef, qsizetype> owner;
    // When two students hold the same page, the earlier one in project.students keeps it, and the
    // page is left out of the other's numbering.
    for (qsizetype s = 0; s < project.students.size(); ++s)
        for (const PageRef& page : project.students[s].pages)
            if (!owner.contains(page))
                owner.insert(page, s);
    QHash<qsizetype, QList<PageRef>> studentSets;
    for (const PageRef& page : all)
        if (const auto it = owner.constFind(page); it != owner.constEnd())
            studentSets[*it].append(page);
    std::optional<QList<QList<PageRef>>> sheets; // worked out for the first unassigned page
    QHash<qsizetype, TokenValues> baseValues;    // per student, the page tokens still to set

    QList<ExamPaperAnnotation> result;
    for (const PageRef& page : all) {
        if (!pages.contains(page))
            continue;
        const auto it = owner.constFind(page);
        // -1 stands for a page without a student; it is also the key under which the values shared
        // by all such pages are cached.
        const qsizetype s = it == owner.constEnd() ? -1 : *it;
        QList<PageRef> set;
        if (s >= 0) {
            set = studentSets.value(s);
        } else {
            if (!sheets)
                sheets = BookletSupport::linkingSheets(project);
            // An unassigned page is numbered within its linking sheet, put in the order of all
            // pages.
            const QSet<PageRef> sheet = BookletSupport::linkingSheet(page, *sheets);
            for (const PageRef& p : all)
                if (sheet.contains(p))
                    set.append(p);
        }
        const qint64 index = set.indexOf(page);
        // The third page of a set of four gives 3/4. A page missing from its own set counts as
        // position 1, and an empty set as one page, so 1/0 cannot appear.
        const qint64 position = index < 0 ? 1 : index + 1;
        const qint64 count = std::max<qint64>(set.size(), 1);

        auto base = baseValues.find(s);
        // The 1, 1 passed here are fillers: page and pageLabel are overwritten below. Any further
        // token that depends on the page must be overwritten there too, or it repeats the cached
        // value.
        if (base == baseValues.end())
            base = baseValues.insert(s, footerValues(s >= 0 ? &project.students[s] : nullptr, project, 1, 1, reference,
                                                     language));
        // A copy, so that this page's numbers do not end up in the cached values.
        TokenValues values = *base;
        const QString pageText = QString::number(position) + u'/' + QString::number(count);
        values.insert(QStringLiteral("page"), pageText);
        values.insert(QStringLiteral("pageLabel"),
                      (language == ExamPaperFooterLanguage::english ? QStringLiteral("page ") : QStringLiteral("pagina ")) +
                          pageText);

        // Stays empty unless the student has a stored footer centre for this page, so unassigned
        // pages have none.
        std::optional<QPointF> center;
        if (s >= 0 && project.students[s].examPaperAnnotationCenters) {
            const auto centers = project.students[s].examPaperAnnotationCenters->constFind(page);
            if (centers != project.students[s].examPaperAnnotationCenters->constEnd()) {
                const auto c = centers->constFind(ExamPaperAnnotationKind::footer);
                if (c != centers->constEnd())
                    center = *c;
            }
        }
        result.append({ExamPaperAnnotationKind::footer, page, TokenTemplates::render(footerTemplate, values), box, center});
    }
    return result;
}

TokenValues footerPreviewValues(const Project* project, const std::optional<QString>& referenceName)
{
    if (!project)
        return {};
    // This list must live as long as sample, which points into it.
    const QList<Student> students = project->workflowStudents();
    const Student* sample = students.isEmpty() ? nullptr : &students.front();
    // Without a sample student the preview counts all pages of the project, and at least one, so
    // it reads 1/1 for an empty project.
    const qint64 count = std::max<qint64>(sample ? sample->pages.size() : project->allPages().size(), 1);
    const QString reference = trimmedOr(referenceName, QStringLiteral("Naamloos"));
    return footerValues(sample, *project, 1, count, reference, project->resolvedExportOptions().footerLanguage);
}

} // namespace zv::ExamPaperAnnotations
