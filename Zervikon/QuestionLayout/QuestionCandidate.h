#pragma once
// A place on a scan page where a question label may begin.
#include "Zervikon/Model/ExactEquality.h"
#include "Zervikon/Model/PageRef.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace zv {

struct QuestionCandidate {
    PageRef page;
    QRectF bounds;           // the label's box, unit page coordinates
    QList<QString> readings; // the labels the box may stand for, in the producer's order
    double confidence = 1;   // 0 … 1
    std::optional<double> answerEnd; // where the answer that begins here ends on the page

    friend bool operator==(const QuestionCandidate& a, const QuestionCandidate& b)
    {
        return a.page == b.page && exactlyEqual(a.bounds, b.bounds) && a.readings == b.readings &&
               a.confidence == b.confidence && a.answerEnd == b.answerEnd;
    }
};

} // namespace zv
