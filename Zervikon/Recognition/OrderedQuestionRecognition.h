#pragma once
// The question scope of a recognition run: the question headings of the reference documents and
// the question pass that finds where each question's work starts and ends on the students' pages.
// Both read on a worker thread over a copy of the project; their edits put the results into the
// window's project on the UI thread.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/ReferenceLocation.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

namespace zv {
struct Project;

namespace OrderedQuestionRecognition {

// Writes what was found into a project; false when it changed nothing.
using Edit = std::function<bool(Project&)>;
using Report = std::function<void(const std::optional<QString>& text, std::optional<double> fraction)>;

// What the heading search found on one reference document, and what it searched.
struct ReferenceHeadings {
    InputKind kind = InputKind::exercise;
    QByteArray data;
    QList<Question> startedWith;
    qint64 pageCount = 0;
    QMap<QString, ReferenceLocation> primary;                // question number → its first location
    QMap<QString, QList<ReferenceLocation>> sections;        // with the pages the question continues on
    bool preservesExistingFrames = false;

    // The question numbers searched, in project order.
    QStringList questionNumbers() const;
    // `current` with the recognised frames merged in.
    QList<Question> merged(const QList<Question>& current) const;
};

// Reads the question headings of each document of `references` that still has a question without
// a saved frame, in order: each result goes to `found` as soon as it is read and is merged into
// `project` (the run goes on with the frames). Throws CancellationError once `stop` is requested.
void recognizeReferenceQuestions(Project& project, const QList<InputKind>& references, bool preservingConfirmed,
                                 std::stop_token stop, const std::function<void(const ReferenceHeadings&)>& found);

struct Outcome {
    Edit edit;
    bool found = false; // some question was located
};
// Locates the questions on the read pages.
Outcome recognizeOrderedQuestions(const Project& project, const QList<PageRef>& pages, const ModelReader& reader,
                                  bool preservingConfirmed, const Report& report, std::stop_token stop);

namespace Internal {

// One evaluated group: its pages, the starts it already knew and the run's result.
struct GroupResult {
    QString id; // the student's upper-case UUID, or the id of a page set without one
    QList<PageRef> pages;
    QMap<QString, PageRef> known;
    QSet<QString> gradedBefore; // questions the student had a point correction for when read
    bool hadStudent = false;
    LocalQuestionRecognition::Result result;
};
// Writes the group's starts and ends on the selected pages into `project`: sure readings as
// linked starts of the student, the others as proposals; true when a start was stored.
bool applyGroup(Project& project, const GroupResult& group, const QSet<PageRef>& selection, bool preservingConfirmed);

} // namespace Internal
} // namespace OrderedQuestionRecognition
} // namespace zv
