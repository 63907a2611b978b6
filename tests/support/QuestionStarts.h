#pragma once
// Where the question pass put each pupil's question starts, scored against the class's truth file:
// a start is right when it lies on the page where the pupil's answer begins, inside the answer's
// band.
#include "Zervikon/Model/Project.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace zv::test {

// One pupil's answer of one question on the scan, as the truth file gives it.
struct TruthAnswer {
    QString pupil; // the roster name
    QString label;
    bool attempted = false;
    qint64 pageIndex = -1; // the page where the answer begins; -1 when it has none
    QRectF band;           // its band on that page
    bool runsOn = false;   // continues on the next page
};
// Every (pupil, question) of `scanFile`, in the file's order; empty when the file cannot be read.
QList<TruthAnswer> truthAnswers(const QString& truthPath, const QString& scanFile = QStringLiteral("scans-a4.pdf"));

// Where the project places a pupil's start of a question: linked, else proposed on one of the
// pupil's pages.
struct PlacedStart {
    PageRef page;
    QRectF anchor;
    bool linked = false;
};
std::optional<PlacedStart> placedStart(const Project& project, const Student& student, const QString& label);

struct StartScore {
    int attempted = 0, right = 0, wrong = 0, unplaced = 0;
    int unattemptedPlaced = 0; // a start placed for a question the pupil did not attempt
    int labelOnlyPlaced = 0;   // a start at the label of a question left empty under it
    int linked = 0, proposed = 0;
    int wrongLinked = 0; // wrong starts that were linked, not only proposed
    QList<QString> misses; // "pupil label: why", for reports
};
// The placements of the pupils named in `pupils` (all when empty), with the page's scan `scanID`.
StartScore scoreStarts(const Project& project, const QList<TruthAnswer>& truth, const QUuid& scanID,
                       const QList<QString>& pupils = {});

// Two pupils, each with one answer page drawn alike beside a printed score-margin line: question 1
// with its label printed in the margin, question 2 with a scribble there that text recognition
// cannot read, question 3 without any label; the exercise PDF gives the three questions' texts.
struct ScribbledLabels {
    Project project;
    // Where the page's answers start (unit page coordinates): the printed label, the scribble and
    // the first written line of question 3.
    QPointF printedLabel, scribble, unlabelled;
    PageRef page(qint64 i) const { return PageRef{project.scans.first().id, i}; }
};
ScribbledLabels scribbledLabels();

} // namespace zv::test
