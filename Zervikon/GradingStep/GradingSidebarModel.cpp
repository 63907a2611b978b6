/*
 * Turns the sidebar's content into a flat list of section headers and answers, and keeps a Qt list
 * model in step with it. build() gives each row a rank from its place in the full student and
 * question grid, so filtering leaves gaps but does not renumber. update() compares old and new
 * rows by rank and signals only the differences, as long as the layout key shows that ranks still
 * mean the same; otherwise it resets the model. The data and flags calls then read the stored
 * rows.
 */
#include "Zervikon/GradingStep/GradingSidebarModel.h"

#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Grading/SidebarSearch.h"

#include <QCoreApplication>

namespace zv {

namespace GradingSidebarRows {

QString scoreText(const Student& student, const Question& question)
{
    return student.scoreText(question.number).value_or(QStringLiteral("–")) + QLatin1Char('/') +
           QString::number(question.maxPoints);
}

// Full grading alone is not enough: one student with an open second correction keeps the question
// incomplete.
bool questionComplete(const Question& question, const QList<Student>& students)
{
    if (!question.isFullyGraded(students))
        return false;
    return std::none_of(students.cbegin(), students.cend(),
                        [&](const Student& s) { return s.secondCorrection(question.number).has_value(); });
}

bool studentComplete(const Student& student, const QList<Question>& questions)
{
    // A student without pages does not count as complete, whatever scores are recorded.
    if (student.pages.isEmpty() || !student.isFullyGraded(questions))
        return false;
    return std::none_of(questions.cbegin(), questions.cend(),
                        [&](const Question& q) { return student.secondCorrection(q.number).has_value(); });
}

namespace {

GradingSidebarRow emptyRow(const QString& text)
{
    GradingSidebarRow row;
    row.kind = GradingSidebarRow::Kind::emptyText;
    // The UTF-8 temporary lives until the end of this statement, so the pointer stays valid during
    // the translate call.
    row.title = QCoreApplication::translate("GradingSidebar", text.toUtf8().constData());
    return row;
}

} // namespace

// A question header stands for many students, so dragging it takes the selected one. There is none
// when grouped by student, when the selected student is not in the list, or when that student has
// no pages.
std::optional<QUuid> dragStudent(const GradingSidebarContent& content, bool dragging)
{
    if (!dragging || !content.horizontal || !content.studentID)
        return std::nullopt;
    for (const Student& s : content.students)
        if (s.id == *content.studentID)
            return s.pages.isEmpty() ? std::nullopt : std::optional(s.id);
    return std::nullopt;
}

QList<GradingSidebarRow> build(const GradingSidebarContent& content, bool showsSectionCompletion,
                               const SidebarRangeSelection<GradingSidebarSelection>* printRange, bool dragging)
{
    if (content.students.isEmpty())
        return {emptyRow(noStudents)};
    if (content.questions.isEmpty())
        return {emptyRow(noQuestions)};

    const GradingSidebarFilter filter(content.search, content.onlyUngraded, content.students, content.questions);
    const bool explicitRange = printRange && printRange->isExplicit;
    QList<GradingSidebarRow> rows;
    // Room for the unfiltered list: every answer plus the headers of either grouping.
    rows.reserve(content.students.size() * content.questions.size() + content.students.size() +
                 content.questions.size());

    const auto answer = [&](const Student& s, const Question& q, const QString& title, const QString& questionTitle,
                            qint64 rank) {
        GradingSidebarRow row;
        row.kind = GradingSidebarRow::Kind::answer;
        row.student = s.id;
        row.question = q.number;
        row.title = title;
        row.status = correctionStatus(s, q.number, showsSectionCompletion);
        row.score = scoreText(s, q);
        // An absent selection equals no value, so without a selected student or question no row is
        // selected.
        row.selected = content.studentID == s.id && content.questionNumber == q.number;
        // explicitRange is true only for a non-null printRange, which makes the dereference valid.
        // A range that is not explicit marks no rows.
        row.printMarked = explicitRange && printRange->selected.contains(GradingSidebarSelection{s.id, q.number});
        row.draggable = dragging && !s.pages.isEmpty();
        // draggable and dragStudent are set together; the tooltip in data() dereferences the
        // student on that condition.
        if (row.draggable) {
            row.dragStudent = s.id;
            row.dragTitle = questionTitle;
        }
        row.rank = rank;
        return row;
    };

    // Ranks per section: one for the header plus one for each possible answer. With 3 students in
    // horizontal grouping the width is 4, so the second question's header has rank 4, its students
    // 5 to 7, and the next header 8. A student hidden by the filter leaves its rank unused.
    const qint64 width = content.horizontal ? content.students.size() + 1 : content.questions.size() + 1;
    if (content.horizontal) {
        const std::optional<QUuid> headerDrag = dragStudent(content, dragging);
        for (qsizetype qi = 0; qi < content.questions.size(); ++qi) {
            const Question& q = content.questions[qi];
            const QString title = q.displayLabel();
            const qsizetype headerAt = rows.size();
            for (qsizetype si = 0; si < content.students.size(); ++si) {
                const Student& s = content.students[si];
                if (!filter.includes(s, q))
                    continue;
                // The header is added just before the first answer that passes the filter, so a
                // section without hits shows no header. Once it is in, the size differs from
                // headerAt and the test fails for the rest of the section.
                if (rows.size() == headerAt) {
                    GradingSidebarRow header;
                    header.kind = GradingSidebarRow::Kind::header;
                    header.question = q.number;
                    header.title = title;
                    // Judged over all students, not only the listed ones, so a search does not
                    // make a question look complete.
                    header.complete = showsSectionCompletion && questionComplete(q, content.students);
                    if (headerDrag) {
                        header.draggable = true;
                        header.dragStudent = headerDrag;
                        header.dragTitle = title;
                    }
                    header.rank = qi * width;
                    rows.append(header);
                }
                rows.append(answer(s, q, s.name, title, qi * width + si + 1));
            }
        }
    } else {
        // Labels are worked out once here, since every student's section repeats them.
        QList<QString> titles;
        titles.reserve(content.questions.size());
        for (const Question& q : content.questions)
            titles.append(q.displayLabel());
        for (qsizetype si = 0; si < content.students.size(); ++si) {
            const Student& s = content.students[si];
            const qsizetype headerAt = rows.size();
            for (qsizetype qi = 0; qi < content.questions.size(); ++qi) {
                const Question& q = content.questions[qi];
                if (!filter.includes(s, q))
                    continue;
                if (rows.size() == headerAt) {
                    GradingSidebarRow header;
                    header.kind = GradingSidebarRow::Kind::header;
                    header.student = s.id;
                    header.title = s.name;
                    header.complete = showsSectionCompletion && studentComplete(s, content.questions);
                    header.rank = si * width;
                    rows.append(header);
                }
                rows.append(answer(s, q, titles[qi], titles[qi], si * width + qi + 1));
            }
        }
    }
    // There are students and questions at this point, so an empty list means the filter dropped
    // every answer.
    if (rows.isEmpty())
        rows.append(emptyRow(noResults));
    return rows;
}

std::optional<GradingSidebarSelection> visibleSelection(const GradingSidebarContent& content)
{
    if (!content.studentID || !content.questionNumber)
        return std::nullopt;
    const GradingSidebarSelection selection{*content.studentID, *content.questionNumber};
    const GradingSidebarFilter filter(content.search, content.onlyUngraded, content.students, content.questions);
    // Without an active filter the selection is returned as it is, without checking that it occurs
    // in the lists.
    if (!filter.isActive())
        return selection;
    const auto s = std::find_if(content.students.cbegin(), content.students.cend(),
                                [&](const Student& st) { return st.id == selection.studentID; });
    const auto q = std::find_if(content.questions.cbegin(), content.questions.cend(),
                                [&](const Question& qu) { return qu.number == selection.questionNumber; });
    // With a filter, an unknown student or question cannot be tested and counts as not visible.
    if (s == content.students.cend() || q == content.questions.cend())
        return std::nullopt;
    return filter.includes(*s, *q) ? std::optional(selection) : std::nullopt;
}

} // namespace GradingSidebarRows

namespace {

// Identifies what the ranks depend on: the grouping and the order of students and questions.
// Names, scores and the search are left out, so changes to them go through the row-by-row update.
QString layoutKey(const GradingSidebarContent& content)
{
    QString key = content.horizontal ? QStringLiteral("h") : QStringLiteral("v");
    key.reserve(content.students.size() * 38 + content.questions.size() * 4);
    for (const Student& s : content.students)
        key += s.id.toString(QUuid::WithoutBraces);
    key += QLatin1Char('|');
    for (const Question& q : content.questions) {
        key += q.number;
        // The separator keeps the numbers 1, 23 apart from 12, 3. The student IDs all have the
        // same length and need none.
        key += QChar(0x1f);
    }
    return key;
}

} // namespace

GradingSidebarModel::GradingSidebarModel(QObject* parent) : QAbstractListModel(parent) {}

void GradingSidebarModel::update(const Inputs& inputs)
{
    // Cleared first, so an update that changes nothing reports no work.
    report_ = {};
    QList<GradingSidebarRow> fresh = GradingSidebarRows::build(
        inputs.content, inputs.showsSectionCompletion, inputs.printRange ? &*inputs.printRange : nullptr,
        inputs.dragging);
    QString layout = layoutKey(inputs.content);
    const auto hasEmptyText = [](const QList<GradingSidebarRow>& rows) {
        return rows.size() == 1 && rows.first().kind == GradingSidebarRow::Kind::emptyText;
    };
    // The text row gets no rank from emptyRow(), so it cannot be merged with ranked rows; going to
    // or from it takes a reset.
    if (layout != layout_ || hasEmptyText(fresh) || hasEmptyText(rows_)) {
        // Identical content leaves views alone, as a reset would cost them their selection and
        // current item.
        if (fresh == rows_ && layout == layout_)
            return;
        beginResetModel();
        rows_ = std::move(fresh);
        layout_ = std::move(layout);
        endResetModel();
        report_.reset = true;
        return;
    }
    // Both lists are in rank order: walk them together, removing, inserting and changing rows.
    const QList<GradingSidebarRow> old = std::move(rows_);
    // rows_ starts again from the old list and is edited step by step, because views may read the
    // model during each signal and must find exactly the rows announced so far. The copy in old
    // stays whole for the walk.
    rows_ = old;
    // i walks the old rows, j the new ones, and pos is the matching place in rows_. Old ranks 0,
    // 1, 2 against new ranks 0, 2: rank 0 matches, rank 1 is removed at position 1, and rank 2
    // then matches at that same position.
    qsizetype i = 0, j = 0;
    int pos = 0;
    while (i < old.size() || j < fresh.size()) {
        // An old rank below the next new one no longer occurs. pos stays put, because the
        // following row moves into the gap.
        if (i < old.size() && (j >= fresh.size() || old[i].rank < fresh[j].rank)) {
            beginRemoveRows({}, pos, pos);
            rows_.removeAt(pos);
            endRemoveRows();
            ++report_.removed;
            ++i;
        } else if (j < fresh.size() && (i >= old.size() || fresh[j].rank < old[i].rank)) {
            beginInsertRows({}, pos, pos);
            rows_.insert(pos, fresh[j]);
            endInsertRows();
            ++report_.inserted;
            ++pos;
            ++j;
        } else {
            // Equal ranks under one layout mean the same header or answer, so the row is replaced
            // in place and keeps its index.
            if (!(old[i] == fresh[j])) {
                rows_[pos] = fresh[j];
                const QModelIndex at = index(pos);
                Q_EMIT dataChanged(at, at);
                ++report_.changed;
            }
            ++pos;
            ++i;
            ++j;
        }
    }
}

// Headers are skipped by kind; -1 tells that the answer is not listed, for instance because the
// filter hides it.
int GradingSidebarModel::indexOf(const QUuid& student, const QString& question) const
{
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].kind == GradingSidebarRow::Kind::answer && rows_[i].student == student &&
            rows_[i].question == question)
            return int(i);
    return -1;
}

int GradingSidebarModel::headerOf(int row) const
{
    // A row past the end starts at the last row, and a header finds itself. A negative row or a
    // list without headers gives -1.
    for (int i = std::min(row, int(rows_.size()) - 1); i >= 0; --i)
        if (rows_[i].kind == GradingSidebarRow::Kind::header)
            return i;
    return -1;
}

// A flat list: a valid parent is a row, and rows have no children.
int GradingSidebarModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant GradingSidebarModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const GradingSidebarRow& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        // An answer reads as title, status and score, with the status part left out when no glyph
        // applies. Other rows add only the completion label.
        if (row.kind == GradingSidebarRow::Kind::answer)
            return row.status ? row.title + QLatin1String(", ") + row.status->accessibilityLabel + QLatin1Char(' ') + row.score
                              : row.title + QLatin1Char(' ') + row.score;
        return row.complete ? row.title + QLatin1String(", ") + GradingSidebarRows::completeLabel : row.title;
    case kindRole:
        return int(row.kind);
    case studentRole:
        // An absent ID becomes an invalid QVariant, so callers can tell it from a real one.
        return row.student ? QVariant(*row.student) : QVariant();
    case questionRole:
        return row.question ? QVariant(*row.question) : QVariant();
    case scoreRole:
        return row.score;
    case selectedRole:
        return row.selected;
    case completeRole:
        return row.complete;
    case draggableRole:
        return row.draggable;
    case Qt::ToolTipRole:
        // Only answers and question headers are made draggable, and both carry a question and a
        // drag student.
        return row.draggable && row.question
                   ? QVariant(AssignmentDragItem::studentQuestion(*row.dragStudent, *row.question).helpText())
                   : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags GradingSidebarModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const GradingSidebarRow& row = rows_[index.row()];
    const Qt::ItemFlags drag = row.draggable ? Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    if (row.kind == GradingSidebarRow::Kind::answer)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | drag;
    // Headers and the text row are enabled but not selectable; a question header can still be
    // dragged.
    return Qt::ItemIsEnabled | drag;
}

} // namespace zv
