/*
 * Builds recognised pages from text lines, and from those a whole class for the question
 * placement. Answer pages are laid out by one helper that can also report where the label lines
 * landed, so box indices and page content come from the same code. The class builder deals pages
 * to pupils, spreads the questions over each pupil's pages and stores the anchors partly on the
 * student and partly on the page analysis. Which kind of data a question gets depends on its index
 * alone, so the result is the same at every run.
 */
#include "tests/support/PageAnalyses.h"

#include "tests/support/ProjectBuilder.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include <QStringList>

namespace zv::test {

PDFTextBox textLine(const QString& text, double top, double left, double width, double height, float confidence)
{
    // The parameters start with `top`, but QRectF takes left first.
    return PDFTextBox{text, confidence, QRectF(left, top, width, height)};
}

PageAnalysis linesAnalysis(const QList<PDFTextBox>& lines)
{
    PageAnalysis a;
    QStringList texts;
    for (const PDFTextBox& line : lines)
        texts.append(line.text);
    // Line i of the text belongs to box i, as long as no line holds a line feed itself.
    a.text = texts.join(u'\n');
    a.boxes = lines;
    return a;
}

namespace {

QList<PDFTextBox> answerLines(const QList<AnswerBlock>& blocks, QList<qint64>* labelIndices = nullptr)
{
    // The name line takes index 0, so the first label line is at index 1.
    QList<PDFTextBox> lines{textLine(QStringLiteral("Naam: Leerling"), 0.05, 0.3, 0.3)};
    for (const AnswerBlock& block : blocks) {
        // Read before the append, when the size is still the index the label line is about to get.
        if (labelIndices)
            labelIndices->append(lines.size());
        lines.append(textLine(block.label + QStringLiteral(") x = 4 want 2x = 8"), block.top, 0.06, 0.5, 0.02, block.confidence));
        for (int i = 1; i <= block.lines; ++i)
            lines.append(textLine(QStringLiteral("uitwerking regel %1").arg(i), block.top + 0.03 * i, 0.16, 0.45));
    }
    return lines;
}

} // namespace

PageAnalysis answerPage(const QList<AnswerBlock>& blocks) { return linesAnalysis(answerLines(blocks)); }

qint64 labelLineIndex(const QList<AnswerBlock>& blocks, int block)
{
    QList<qint64> indices;
    // Lays the page out again to learn the index. Two blocks of 7 lines have their labels at 1 and
    // 9. A block outside the list gives -1.
    answerLines(blocks, &indices);
    return indices.value(block, -1);
}

Project placementClass(int studentCount, int questionCount, int pageCount)
{
    Project p;
    const ScanFile scan = scanWithPages(pageCount);
    p.scans.append(scan);
    for (int q = 0; q < questionCount; ++q)
        p.questions.append(question(QString::number(q + 1), 3));

    int next = 0;
    for (int s = 0; s < studentCount; ++s) {
        // The remainder goes to the first pupils: 7 pages for 3 pupils give 3, 2 and 2. With fewer
        // pages than pupils, the last ones get none.
        const int share = pageCount / studentCount + (s < pageCount % studentCount ? 1 : 0);
        QList<PageRef> own;
        for (int i = 0; i < share; ++i)
            own.append(PageRef{scan.id, next++});
        Student st = student(QStringLiteral("Leerling %1").arg(s + 1), own);
        // A pupil without pages must leave here: `onPage` would be empty, and the loop that fills
        // it would index its first entry.
        if (own.isEmpty()) {
            p.students.append(st);
            continue;
        }
        // The questions of each page, top to bottom, the last one running to the bottom.
        QList<QList<int>> onPage(own.size());
        // Spreads the questions in order: 5 questions on 2 pages put 0, 1 and 2 on the first and 3
        // and 4 on the second. With fewer questions than pages, some pages stay empty.
        for (int q = 0; q < questionCount; ++q)
            onPage[q * own.size() / questionCount].append(q);
        for (int i = 0; i < own.size(); ++i) {
            const PageRef page = own[i];
            QList<AnswerBlock> blocks;
            const QList<int>& questions = onPage[i];
            // Shares the height from 0.15 to 0.93 evenly: 3 questions give a step of 0.26 and
            // labels at 0.15, 0.41 and 0.67.
            const double step = questions.isEmpty() ? 0 : 0.78 / questions.size();
            for (int k = 0; k < questions.size(); ++k) {
                // Lines stand 0.03 apart, and one is given up to keep clear of the next label: a
                // step of 0.26 gives 8 - 1 = 7 lines, the last at 0.36 when the label is at 0.15.
                // Very small steps still get one line.
                const int lines = std::max(1, int(step / 0.03) - 1);
                blocks.append(AnswerBlock{p.questions[questions[k]].number, 0.15 + k * step, lines,
                                          questions[k] % 5 == 2 ? 0.5f : 0.95f});
            }
            PageAnalysis a = answerPage(blocks);
            // A page without questions would hold a name line alone; these 25 lines run from 0.12
            // to about 0.91.
            if (questions.isEmpty())
                for (int l = 0; l < 25; ++l)
                    a.boxes->append(textLine(QStringLiteral("vervolg %1").arg(l), 0.12 + 0.033 * l));
            for (int k = 0; k < questions.size(); ++k) {
                const QString& number = p.questions[questions[k]].number;
                const qint64 index = labelLineIndex(blocks, k);
                // Taken from the box the page really has, so the anchor agrees with the recognised
                // label line.
                const auto anchor = StudentQuestionLocations::labelAnchor(a.boxes->at(index), number);
                st.questionPages.insert(number, page);
                // Four kinds in turn by question index: question "1" is saved, "2" recognised, "3"
                // left to its label and "4" proposed, then "5" is saved again.
                switch (questions[k] % 4) {
                case 0: // saved by the teacher
                    if (!st.questionAnchors)
                        st.questionAnchors.emplace();
                    st.questionAnchors->insert(number, *anchor);
                    break;
                case 1: // confirmed by a recognition run
                    if (!a.recognizedQuestionAnchors)
                        a.recognizedQuestionAnchors.emplace();
                    a.recognizedQuestionAnchors->insert(number, *anchor);
                    break;
                case 2: // left to the label marker in the text
                    break;
                case 3: // proposed only
                    if (!a.proposedQuestionAnchors)
                        a.proposedQuestionAnchors.emplace();
                    a.proposedQuestionAnchors->insert(number, *anchor);
                    if (!a.proposedQuestionLineIndices)
                        a.proposedQuestionLineIndices.emplace();
                    a.proposedQuestionLineIndices->insert(number, index);
                    break;
                }
                // Indices 3, 10, 17 and so on. The frame starts 0.01 above the label and is one
                // step high, so it ends where the next question's frame would begin.
                if (questions[k] % 7 == 3) {
                    if (!a.cloudQuestionBounds)
                        a.cloudQuestionBounds.emplace();
                    a.cloudQuestionBounds->insert(number, {QRectF(0.02, blocks[k].top - 0.01, 0.9, step)});
                }
                // Indices 8, 17, 26 and so on get one fragment over the full page width. It is
                // kept on the student, not on the page analysis.
                if (questions[k] % 9 == 8) {
                    if (!st.questionBoundaryOverrides)
                        st.questionBoundaryOverrides.emplace();
                    QuestionBoundaryOverride o;
                    o.parts = QList<ScanFragment>{{page, QRectF(0, blocks[k].top - 0.01, 1, step)}};
                    st.questionBoundaryOverrides->insert(number, o);
                }
            }
            // Stored after the loop above, which still adds anchors and frames to `a`.
            p.ocr.insert(page, a);
        }
        p.students.append(st);
    }
    return p;
}

} // namespace zv::test
