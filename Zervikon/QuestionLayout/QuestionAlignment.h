#pragma once
// Where the label of each expected question stands on one student's pages: a monotone alignment
// of the questions, in exam order, with the label candidates in reading order (page by page, on a
// two-column page the left column first, top to bottom), maximising first the strong matches and
// then the summed evidence. Questions it cannot place without doubt are left out. Pure.
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/QuestionLayout/QuestionCandidate.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>

namespace zv::QuestionAlignment {

// The placed questions, keyed by the number as given: at most one candidate per expected label.
// Confirmed questions (a key of `confirmedPages` normalises to their label) are never placed
// again, but their pages and anchors bound where the others may lie. `columnSplits` are the
// column splits proposed per page.
QMap<QString, QuestionCandidate> align(const QList<QString>& questionNumbers, const QList<PageRef>& pages,
                                       const QList<QuestionCandidate>& candidates,
                                       const QMap<QString, PageRef>& confirmedPages = {},
                                       const QMap<QString, QRectF>& confirmedAnchors = {},
                                       const QMap<PageRef, double>& columnSplits = {});

} // namespace zv::QuestionAlignment
