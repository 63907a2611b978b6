#pragma once
// Recognised scan pages made in code, for the question-layout tests and benchmark: text lines,
// answer pages (a label line per question followed by answer lines) and a whole class of pupils
// whose questions are linked, anchored and proposed in every way the placement reads.
#include "Zervikon/Model/PageAnalysis.h"
#include "Zervikon/Model/Project.h"

#include <QList>
#include <QString>

namespace zv::test {

// A recognised text line; its box in unit page coordinates (top-left origin).
PDFTextBox textLine(const QString& text, double top, double left = 0.1, double width = 0.5, double height = 0.02,
                    float confidence = 0.95f);
// The analysis of a page with these lines, its text the lines joined by line feeds.
PageAnalysis linesAnalysis(const QList<PDFTextBox>& lines);

// One question on an answer page: a label line "<label>) …" at `top`, then `lines` answer lines
// every 0.03 below it.
struct AnswerBlock {
    QString label;
    double top = 0.15;
    int lines = 2;
    float confidence = 0.95f;
};
// An answer page: a name line at the top, then the blocks.
PageAnalysis answerPage(const QList<AnswerBlock>& blocks);

// The box index of the label line of block `block` on answerPage(blocks).
qint64 labelLineIndex(const QList<AnswerBlock>& blocks, int block);

// A class of `students` pupils answering `questions` questions on `pageCount` scan pages (one
// scan, not opened), dealt out in order; every page carries some 25 recognised lines. Each
// question is linked to its page; by question, the anchor is saved, recognised, left to strong
// recognition or only proposed; some questions have cloud frames, some overrides, and the last
// answer of every page runs to its bottom.
Project placementClass(int students, int questions, int pageCount);

} // namespace zv::test
