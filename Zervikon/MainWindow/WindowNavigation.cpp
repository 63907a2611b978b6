/*
 * Works out where an arrow key leads in the list of each step, from the inputs alone, and returns
 * the move for the caller to apply; nothing is remembered between calls. The assignment, link and
 * feedback functions pass the full row order together with the visible rows to
 * nextVisibleSidebarRow, so a current row hidden by a filter still has a position to hand over.
 * Grading walks a grid of students and questions itself, and analysis steps by index through the
 * rows that match the search.
 */
#include "Zervikon/MainWindow/WindowNavigation.h"

#include "Zervikon/Chrome/SidebarRowOrder.h"
#include "Zervikon/AssignStep/AssignScanSets.h"
#include "Zervikon/Grading/SidebarSearch.h"

#include <algorithm>

namespace zv::WindowNavigation {

namespace {

// The shared stepping rule over row positions.
std::optional<qsizetype> nextIndex(std::optional<qsizetype> current, const QList<bool>& visible, bool forward)
{
    // Positions stand in for the rows, so lists of mixed row types can share one rule. Visibility
    // true, false, true gives the order 0, 1, 2 with 0 and 2 shown.
    QList<qsizetype> ordered;
    QSet<qsizetype> shown;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        ordered << i;
        if (visible.at(i))
            shown.insert(i);
    }
    return nextVisibleSidebarRow<qsizetype>(current, ordered, shown, forward);
}

// None covers both no row and a row that is not in the list, so the −1 of indexOf never passes for
// a position.
template <class Row>
std::optional<qsizetype> positionOf(const QList<Row>& rows, const std::optional<Row>& row)
{
    if (!row)
        return std::nullopt;
    const qsizetype i = rows.indexOf(*row);
    return i >= 0 ? std::optional<qsizetype>(i) : std::nullopt;
}

} // namespace

int arrowDelta(MarkingKey key)
{
    switch (key) {
    case MarkingKey::left:
    case MarkingKey::up: return -1;
    case MarkingKey::right:
    case MarkingKey::down: return 1;
    default: return 0;
    }
}

QList<PageRef> orderedAssignmentPages(const AssignmentInputs& in)
{
    const QList<PageRef>& visible = in.visiblePages ? *in.visiblePages : in.allPages;
    // The stored order counts only while the current page is the one that was hidden. hiddenPage
    // is tested for a value first, because two empty optionals compare equal.
    const bool keepsPlace = in.issuesOnly && !in.workbookSort && !in.reference && in.hiddenPage
                            && in.hiddenPage == in.currentPage && !visible.contains(*in.hiddenPage);
    if (!keepsPlace)
        return in.allPages;
    // Pages the stored order does not know go to the end: stored B, C with all pages A, B, C, D
    // gives B, C, A, D.
    QList<PageRef> ordered = in.hiddenOrder;
    const QSet<PageRef> stored(in.hiddenOrder.begin(), in.hiddenOrder.end());
    for (const PageRef& page : in.allPages)
        if (!stored.contains(page))
            ordered << page;
    return ordered;
}

// Only the sign of delta counts. Exercise pages, solution pages and scan pages form one list in
// that order, so an arrow can cross from a document into the scan; a selection of several scan
// pages keeps the move within itself instead.
std::optional<AssignmentMove> advanceAssignmentPage(const AssignmentInputs& in, int delta)
{
    const bool forward = delta > 0;
    const QList<PageRef> visiblePages = in.visiblePages ? *in.visiblePages : in.allPages;
    const QSet<PageRef> visibleSet(visiblePages.begin(), visiblePages.end());
    const QList<PageRef> ordered = orderedAssignmentPages(in);

    if (!in.reference && in.selectedScanPages.size() > 1) {
        // The selection is a set without order, so its pages are collected in list order first.
        QList<PageRef> candidates;
        for (const PageRef& page : ordered)
            if (in.selectedScanPages.contains(page))
                candidates << page;
        const auto next = nextVisibleSidebarRow(in.currentPage, candidates, visibleSet, forward);
        if (!next)
            return std::nullopt;
        return AssignmentMove{AssignmentMove::Kind::activePage, *next, {}};
    }

    const SidebarSearch search(in.search);
    QList<AssignmentPageRow> rows;
    QList<bool> visible;
    for (InputKind kind : {InputKind::exercise, InputKind::solution}) {
        const qint64 count = kind == InputKind::exercise ? in.exercisePageCount : in.solutionPageCount;
        for (qint64 i = 0; i < count; ++i) {
            rows << ReferencePageRow{kind, i};
            visible << AssignScanSets::referencePageMatches(kind, i, search);
        }
    }
    for (const PageRef& page : ordered) {
        rows << page;
        visible << visibleSet.contains(page);
    }
    std::optional<AssignmentPageRow> current;
    if (in.reference) {
        const qint64 count = *in.reference == InputKind::solution ? in.solutionPageCount : in.exercisePageCount;
        // A remembered page beyond the end is pulled back: with 3 pages, 7 becomes 2. The inner
        // max keeps the upper bound from dropping to −1 for an empty document, since std::clamp
        // needs low ≤ high; index 0 then matches no row and there is no current position.
        const qint64 index = std::clamp<qint64>(in.referencePage.value_or(0), 0, std::max<qint64>(count - 1, 0));
        current = ReferencePageRow{*in.reference, index};
    } else if (in.currentPage) {
        current = *in.currentPage;
    }
    const auto next = nextIndex(positionOf(rows, current), visible, forward);
    if (!next)
        return std::nullopt;
    const AssignmentPageRow& row = rows.at(*next);
    if (const auto* page = std::get_if<PageRef>(&row))
        return AssignmentMove{AssignmentMove::Kind::scanPage, *page, {}};
    return AssignmentMove{AssignmentMove::Kind::referencePage, {}, std::get<ReferencePageRow>(row)};
}

// Rows run through the exercise questions, the solution questions, then the questions of each
// student in turn. With 2 questions and 1 student, positions 0–1 are exercise, 2–3 solution and
// 4–5 the student.
std::optional<AssignmentQuestionRow> advanceAssignmentQuestion(const LinkInputs& in, int delta)
{
    const SidebarSearch search(in.search);
    // Without a search or the issues filter each row counts as visible and the visible row lists
    // of the inputs are not consulted.
    const bool filtered = !search.isEmpty() || in.issuesOnly;
    const QSet<StudentQuestionRow> studentRows(in.visibleStudentRows.begin(), in.visibleStudentRows.end());
    QList<AssignmentQuestionRow> rows;
    QList<bool> visible;
    for (InputKind kind : {InputKind::exercise, InputKind::solution})
        for (const Question& q : in.questions) {
            const ReferenceQuestionRow row{kind, q.number};
            rows << row;
            visible << (!filtered || in.visibleReferenceRows.contains(row));
        }
    for (const QUuid& student : in.students)
        for (const Question& q : in.questions) {
            const StudentQuestionRow row{student, q.number};
            rows << row;
            visible << (!filtered || studentRows.contains(row));
        }
    const auto next = nextIndex(positionOf(rows, in.current), visible, delta > 0);
    if (!next)
        return std::nullopt;
    return rows.at(*next);
}

// Treats the answers as one flat row of S * Q cells and walks it by delta until includes accepts a
// cell; an empty includes accepts the first one reached.
GradingMove advanceGrading(const GradingInputs& in, int delta)
{
    GradingMove move;
    const qsizetype S = in.students.size();
    const qsizetype Q = in.questions.size();
    // A zero delta would hold the loop below on the same cell forever once includes refuses it.
    if (delta == 0 || S == 0 || Q == 0)
        return move;
    qsizetype s = -1, q = -1;
    for (qsizetype i = 0; i < S && in.studentID; ++i)
        if (in.students.at(i).id == *in.studentID) {
            s = i;
            break;
        }
    for (qsizetype i = 0; i < Q && in.questionNumber; ++i)
        if (in.questions.at(i).number == *in.questionNumber) {
            q = i;
            break;
        }
    // A selection missing from the lists gives no cell to start from, so the caller is asked to
    // restore it.
    if (s < 0 || q < 0) {
        move.kind = GradingMove::Kind::restoreSelection;
        return move;
    }
    const qsizetype total = S * Q;
    // Horizontal runs through the students within a question, otherwise through the questions
    // within a student. Horizontal with S = 3 and Q = 2: student 2 at question 0 is p = 2, and +1
    // gives p = 3, which is student 0 at question 1.
    for (qsizetype p = (in.horizontal ? q * S + s : s * Q + q) + delta; p >= 0 && p < total; p += delta) {
        const Student& student = in.students.at(in.horizontal ? p % S : p / Q);
        const Question& question = in.questions.at(in.horizontal ? p / S : p % Q);
        if (!in.includes || in.includes(student, question)) {
            move.kind = GradingMove::Kind::select;
            move.studentID = student.id;
            move.questionNumber = question.number;
            return move;
        }
    }
    const GradingBadgeSelection selection{in.students.at(s).id, in.questions.at(q).id};
    const double direction = delta > 0 ? 1.0 : -1.0;
    // A repeat at the same answer in the same direction is held back by time: after an event at
    // 10.0 a key at 10.5 is debounced, one at 10.7 makes a new event. The debounced move carries
    // no event of its own.
    if (in.boundary && in.boundary->selection == selection && in.boundary->direction == direction
        && in.now - in.boundary->time < boundaryDebounce) {
        move.kind = GradingMove::Kind::debounced;
        return move;
    }
    move.kind = GradingMove::Kind::boundary;
    move.boundary = GradingBoundaryFeedback{QUuid::createUuid(), selection, direction, in.now};
    return move;
}

AnalysisDocumentMove advanceAnalysisDocument(const AnalysisDocumentInputs& in, int delta)
{
    const SidebarSearch search(in.search);
    QList<Question> matching;
    for (const Question& q : in.questions)
        if (search.matches(q.displayLabel(), false))
            matching << q;
    QList<StudentQuestionRow> rows;
    // A student whose name matches brings all questions, the others only the matching ones. If the
    // search matches Ann and question 2, the rows are Ann 1, Ann 2 and Bob 2.
    for (const Student& student : in.students)
        for (const Question& q : search.matches(student.name, false) ? in.questions : matching)
            rows << StudentQuestionRow{student.id, q.number};
    AnalysisDocumentMove move;
    if (rows.isEmpty())
        return move;
    // Having rows is enough to use the key, even when the step below runs off the end and leaves
    // no target.
    move.used = true;
    const Student* student = nullptr;
    for (const Student& s : in.students)
        if (in.studentID && s.id == *in.studentID)
            student = &s;
    if (!student && !in.students.isEmpty())
        student = &in.students.first();
    const Question* question = nullptr;
    for (const Question& q : in.questions)
        if (in.questionNumber && q.number == *in.questionNumber)
            question = &q;
    if (!question && !in.questions.isEmpty())
        question = &in.questions.first();
    qsizetype k = -1;
    if (student && question)
        k = rows.indexOf(StudentQuestionRow{student->id, question->number});
    // A selection outside the matching rows enters at the near end: forward takes the first row,
    // backward the last. Otherwise it is the neighbour, and from row 2 of 3 rows +1 gives 3, which
    // is out of range.
    const qsizetype target = k >= 0 ? k + delta : (delta > 0 ? 0 : rows.size() - 1);
    if (target >= 0 && target < rows.size())
        move.target = rows.at(target);
    return move;
}

FeedbackKeyResult handleFeedbackKey(const FeedbackKeyInputs& in, MarkingKey key)
{
    FeedbackKeyResult r;
    if (!in.sidebarVisible)
        return r;
    const Student* active = nullptr;
    // The student must also be shown, so Reset and Enter cannot act on someone the filter hides.
    if (in.active && in.shownStudents.contains(*in.active))
        for (const Student& s : in.students)
            if (s.id == *in.active)
                active = &s;
    if (key == MarkingKey::reset) {
        if (active && active->confirmedGeneralComment()) {
            r.kind = FeedbackKeyResult::Kind::revoke;
            r.studentID = active->id;
        }
        return r;
    }
    if (key == MarkingKey::enter) {
        if (active && active->generalCommentProposal) {
            r.kind = FeedbackKeyResult::Kind::accept;
            r.studentID = active->id;
            r.proposal = *active->generalCommentProposal;
        }
        return r;
    }
    if (!isArrow(key) || in.shownStudents.isEmpty())
        return r;
    QList<QUuid> all;
    for (const Student& s : in.students)
        all << s.id;
    const QSet<QUuid> shown(in.shownStudents.begin(), in.shownStudents.end());
    // Unlike the lookup above, this passes the active student even when hidden, with the order of
    // all students. An arrow that finds no next student is still used.
    const auto next = nextVisibleSidebarRow(in.active, all, shown, arrowDelta(key) > 0);
    r.kind = next ? FeedbackKeyResult::Kind::select : FeedbackKeyResult::Kind::used;
    if (next)
        r.studentID = *next;
    return r;
}

} // namespace zv::WindowNavigation
