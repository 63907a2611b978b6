#pragma once
// The preparation of the question alignment: label normalisation, the question slots, the
// per-page reading columns and the ordered, merged candidate list.
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/QuestionLayout/QuestionCandidate.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>

namespace zv::QuestionAlignment::Internal {

// Trimmed, without a leading question word, without surrounding brackets, colons and full stops,
// without white space, lower case: "Vraag 3a:" -> "3a", "(2b)" -> "2b", "Question 1.2." -> "1.2".
QString normalized(const QString& text);

// Texts ascending by the code points of their composed form.
bool precedes(const QString& a, const QString& b);

// One expected question.
struct Slot {
    QString original; // as the caller gave it
    QString label;    // normalised
    std::optional<QString> family; // the label's leading ASCII digits, when nothing or one letter follows
    std::optional<QString> suffix; // that one letter
    bool confirmed = false;
    std::optional<int> confirmedPage; // index in the page order
    std::optional<QRectF> confirmedAnchor;
};

// One candidate box in reading order.
struct Candidate {
    QuestionCandidate source; // clipped box, useful readings ascending, clamped or merged confidence
    QSet<QString> readings;
    int pageIndex = 0;
    bool reserved = false; // belongs to a question confirmed on this page
};

using PageOrder = QHash<PageRef, int>;

// Each page once, in the given order.
PageOrder pageOrder(const QList<PageRef>& pages);
// One slot per question number with a non-empty label, in order.
QList<Slot> slots(const QList<QString>& questionNumbers, const PageOrder& order,
                  const QMap<QString, PageRef>& confirmedPages, const QMap<QString, QRectF>& confirmedAnchors);
// The family and suffix of a label.
std::pair<std::optional<QString>, std::optional<QString>> familyAndSuffix(const QString& label);
// Every label, family and suffix of the slots.
QSet<QString> usefulReadings(const QList<Slot>& slots);
// Per page index, the slots confirmed there, in slot order.
QHash<int, QList<int>> confirmedOnPage(const QList<Slot>& slots);
// Per page index, the column split it is read with: a proposed split unless it orders the
// labelled boxes worse than one column, a split found on the page only when it orders them better.
QHash<int, double> readingColumns(const QList<QuestionCandidate>& candidates, const QList<Slot>& slots,
                                  const PageOrder& order, const QMap<PageRef, double>& proposed);
// The candidates validated, clipped, reduced to useful readings, merged per exact box, marked
// reserved, and sorted in reading order.
QList<Candidate> orderedCandidates(const QList<QuestionCandidate>& candidates, const PageOrder& order,
                                   const QSet<QString>& usefulReadings, const QList<Slot>& slots,
                                   const QHash<int, QList<int>>& confirmedOnPage, const QHash<int, double>& splits);
// Whether two boxes of one page stand for the same label box.
bool sameBox(const QRectF& a, const QRectF& b);
// The rectangle clipped to the unit square, when it lies on the page within a small tolerance.
std::optional<QRectF> validBox(const QRectF& rect);

} // namespace zv::QuestionAlignment::Internal
