/*
 * Fills page view states by fixed arithmetic or from written-out positions, so that the same
 * arguments give the same layout. gradedPage scales its guides, marks, comments and scores with
 * the counts in the spec, while firstPupilPage places a small set by hand. Both build their
 * entries through mark and score, and neither lets pageSize move a position. Curl numbers are
 * stored apart from the marks, under the mark's id, so a mark has to exist before its number.
 */
#include "tests/support/CanvasFixtures.h"

namespace zv::test {

namespace {

ErrorMark mark(const QString& question, const PageRef& page, double x, double y, CorrectionMarkKind kind)
{
    ErrorMark m = ErrorMark::create(question, page, x, y);
    m.kind = kind;
    return m;
}

ScanScoreLabel score(const QString& question, const PageRef& page, qint64 earned, qint64 maximum, QRectF frame)
{
    ScanScoreLabel label;
    label.questionID = question;
    label.page = page;
    label.score.earned = earned;
    label.score.maximum = maximum;
    label.score.marginCenterX = 0.085;
    label.score.questionFrame = frame;
    return label;
}

} // namespace

PaperViewState gradedPage(const GradedPageSpec& spec, const PageRef& page, QSizeF pageSize)
{
    PaperViewState state;
    state.pageSize = pageSize;
    state.hasImage = true;
    state.activeQuestion = QString("1");
    // The lower limit of 1 avoids dividing by zero. Five guides give 0.18 each: guide 1 starts at
    // 0.23 and is 0.17 high, leaving a gap of 0.01.
    const double guideHeight = 0.9 / std::max(spec.guides, 1);
    for (int i = 0; i < spec.guides; ++i)
        state.questionGuides.append({{i, spec.guides}, QRectF(0.2, 0.05 + i * guideHeight, 0.75, guideHeight - 0.01)});
    for (int i = 0; i < spec.marks; ++i) {
        // Ten marks fill a row: mark 23 lands in row 2, column 3, on question 3 at (0.445, 0.44),
        // and as 23 % 4 is 3 it is an addition with curl number 6.
        const int row = i / 10, column = i % 10;
        ErrorMark m = mark(QString::number(row % 3 + 1), page, 0.25 + 0.065 * column, 0.08 + 0.18 * row,
                           i % 4 == 3 ? CorrectionMarkKind::addition : CorrectionMarkKind::deduction);
        if (m.kind == CorrectionMarkKind::addition)
            state.curlNumbers.insert(m.id, i / 4 + 1);
        // Every fifth mark can carry a comment, so 50 marks hold at most 10, however many the spec
        // asks for.
        if (i % 5 == 0 && i / 5 < spec.comments) {
            const int n = i / 5;
            m.comment = n < spec.mathComments ? QStringLiteral("Noemer vergeten: \\(\\frac{%1}{%2}\\)").arg(n + 1).arg(n + 3)
                                              : QStringLiteral("Eenheid ontbreekt bij stap %1").arg(n + 1);
            m.commentOrigin = QPointF(0.62 + 0.0 * n, 0.03 + 0.09 * n);
        }
        state.marks.append(m);
    }
    for (int i = 0; i < spec.scores; ++i)
        state.scores.append(score(QString::number(i + 1), page, i % 4, 4, QRectF(0.2, 0.05 + i * 0.18, 0.75, 0.17)));
    return state;
}

PaperViewState firstPupilPage(const PageRef& page, QSizeF pageSize)
{
    PaperViewState state;
    state.pageSize = pageSize;
    state.hasImage = true;
    state.activeQuestion = QString("2a");
    // Rows of the class's answer sheet: question 1 at 0.17, 2a at 0.28, 2b at 0.37, 3 at 0.45.
    state.questionGuides = {{{0, 2}, QRectF(0.13, 0.265, 0.82, 0.075)}, {{1, 2}, QRectF(0.13, 0.6, 0.82, 0.1)}};

    state.marks = {mark("1", page, 0.55, 0.2, CorrectionMarkKind::deduction),
                   mark("1", page, 0.62, 0.2, CorrectionMarkKind::addition),
                   mark("2a", page, 0.4, 0.29, CorrectionMarkKind::deduction),
                   mark("2a", page, 0.72, 0.31, CorrectionMarkKind::addition),
                   mark("2a", page, 0.78, 0.31, CorrectionMarkKind::addition),
                   mark("2a", page, 0.6, 0.64, CorrectionMarkKind::deduction)};
    // These lines address marks by position, so the order of the list above matters. The numbering
    // starts again at 1 for question 2a.
    state.curlNumbers.insert(state.marks[1].id, 1);
    state.curlNumbers.insert(state.marks[3].id, 1);
    state.curlNumbers.insert(state.marks[4].id, 2);
    state.marks[2].comment = QStringLiteral("Teken klopt niet");
    ErrorMark note = mark("2a", page, 0.62, 0.66, CorrectionMarkKind::deduction);
    note.noteOnly = true;
    note.comment = QStringLiteral("Netjes uitgewerkt");
    note.commentOrigin = QPointF(0.6, 0.665);
    state.marks.append(note);

    ScanScoreLabel first = score("1", page, 3, 4, QRectF(0.13, 0.155, 0.82, 0.1));
    // The frame equals the first guide of question 2a above, so the two have to move together.
    ScanScoreLabel second = score("2a", page, 2, 3, QRectF(0.13, 0.265, 0.82, 0.075));
    second.score.comment = ScoreComment{QStringLiteral("Breuk: \\(\\frac{3}{4}\\) van de punten"), {}, {}, {}};
    state.scores = {first, second};
    return state;
}

} // namespace zv::test
