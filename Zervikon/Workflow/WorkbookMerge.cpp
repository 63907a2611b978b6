/*
 * Works out what an imported workbook adds to a project and then applies it to a copy. The
 * constructor matches questions and students by normalised keys, sorts them into new and
 * duplicate, and carries the scores over to the question numbers that will hold after the merge.
 * `applying` only appends those stored results and sets the workbook fields, without matching
 * again. It should therefore get the project that the merge was computed for, or one with the same
 * students and questions.
 */
#include "Zervikon/Workflow/WorkbookMerge.h"

#include "Zervikon/Lists/AssessmentListEditing.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/ImportValues.h"

#include <QHash>
#include <QSet>

#include <limits>

namespace zv {

// Pieces between runs of white space joined by one space, folded case- and diacritic-insensitively.
QString WorkbookMerge::key(QStringView text)
{
    // A space is only noted when seen and written before the next visible character, so leading
    // and trailing white space vanishes. "  Jan   de Vries " becomes "Jan de Vries" before
    // folding.
    QString joined;
    joined.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            pendingSpace = !joined.isEmpty();
            continue;
        }
        if (pendingSpace)
            joined.append(u' ');
        pendingSpace = false;
        joined.append(c);
    }
    return ExcelSupport::foldedKey(joined);
}

// The key of the label the question's number reduces to, else of the number as written.
QString WorkbookMerge::questionKey(const Question& q)
{
    const std::optional<QString> label = ExcelSupport::questionNumber(q.number);
    return key(label ? QStringView(*label) : QStringView(q.number));
}

WorkbookMerge::WorkbookMerge(SpreadsheetImportSelection selection, const Project& project)
    : selection_(std::move(selection))
{
    const ExcelSupport::ImportResult& imported = selection_.result;

    // The number and maximum an imported label leads to after the merge.
    struct Target {
        QString number;
        qint64 maxPoints = 0;
    };
    // Keys of the project's questions, the first of a key standing for the later ones, then of
    // the questions the import adds.
    QHash<QString, Target> known;
    // Only the first question of a key is kept, so a later one with the same key can't change the
    // number or maximum that imported scores are held to.
    for (const Question& q : project.questions)
        if (const QString k = questionKey(q); !known.contains(k))
            known.insert(k, {q.number, q.maxPoints});
    // Looked up by the label as the import writes it, because the students' scores and
    // not-attempted sets use those labels rather than the folded keys.
    QHash<QString, Target> targets;
    for (const Question& q : imported.questions) {
        const QString k = questionKey(q);
        if (const auto it = known.constFind(k); it != known.cend()) {
            duplicateQuestions_.append(q.number);
            targets.insert(q.number, it.value());
        } else {
            questions_.append(q);
            // Adding the new question to `known` makes a second imported question with the same
            // key a duplicate of this one.
            known.insert(k, {q.number, q.maxPoints});
            targets.insert(q.number, {q.number, q.maxPoints});
        }
    }

    qint64 total = 0;
    const auto add = [&](const Question& q) {
        // The sum covers old and new questions and must stay below the largest qint64; reaching
        // that value exactly is refused too.
        if (__builtin_add_overflow(total, q.maxPoints, &total) || total == std::numeric_limits<qint64>::max())
            throw AssessmentListEditing::EditingError(AssessmentListEditing::EditingError::Case::maximumOverflow);
    };
    for (const Question& q : project.questions)
        add(q);
    for (const Question& q : std::as_const(questions_))
        add(q);

    QSet<QString> names;
    for (const Student& s : project.students)
        names.insert(key(s.name));
    for (const Student& incoming : imported.students) {
        const QString k = key(incoming.name);
        // Names inserted below count as well, so a name that occurs twice in the import is added
        // once. A duplicate student is dropped whole, and the scores lost with it are not in
        // `skippedScoreCount_`.
        if (names.contains(k)) {
            duplicateNames_.append(incoming.name);
            continue;
        }
        names.insert(k);
        Student s = incoming;
        QMap<QString, qint64> scores;
        for (auto it = incoming.scores.cbegin(); it != incoming.scores.cend(); ++it) {
            const auto target = targets.constFind(it.key());
            // The maximum is that of the target question, which for a duplicate is the one known
            // first. If the project has 5 points where the workbook has 8, a score of 6 is left
            // out and counted, and 5 is kept.
            if (target != targets.cend() && it.value() >= 0 && it.value() <= target->maxPoints)
                scores.insert(target->number, it.value());
            else
                ++skippedScoreCount_;
        }
        s.scores = std::move(scores);
        // The labels are renumbered like the scores; one without a target is dropped uncounted. An
        // absent set stays absent.
        if (incoming.notAttempted) {
            QSet<QString> marked;
            for (const QString& label : *incoming.notAttempted)
                if (const auto target = targets.constFind(label); target != targets.cend())
                    marked.insert(target->number);
            s.notAttempted = std::move(marked);
        }
        students_.append(std::move(s));
    }

    // Only a project without students and questions can take the workbook as its template, since
    // the file then covers all there is.
    keepsTemplate_ = project.students.isEmpty() && project.questions.isEmpty() && imported.templateData.has_value();
}

Project WorkbookMerge::applying(const Project& project) const
{
    if (!hasAdditions())
        return project;
    Project p = project;
    p.workbook = selection_.file.contents;
    p.workbookName = selection_.file.name;
    // Assigned in both cases, so a mapping that belonged to the previous workbook doesn't survive
    // next to the new file.
    p.workbookImportMapping = keepsTemplate_ ? selection_.result.exportMapping : std::nullopt;
    if (p.workbookImportMapping)
        p.hasExplicitQuestionCategories = true;
    p.useGeneratedWorkbookForExport = keepsTemplate_ ? std::nullopt : std::optional<bool>(true);
    p.clearUnassessedWorkbookScores.reset();
    // A norm the project already has wins over the imported one.
    if (!p.provisionalNorm)
        p.provisionalNorm = selection_.result.norm;
    p.questions.append(questions_);
    p.students.append(students_);
    // Earlier name proposals and finished searches date from before these students were added, so
    // they are cleared. An import that adds only questions leaves them alone.
    if (!students_.isEmpty())
        for (PageAnalysis& analysis : p.ocr) {
            analysis.suggestedName.reset();
            analysis.suggestedNames.reset();
            analysis.nameSearchComplete = false;
        }
    return p;
}

} // namespace zv
