#pragma once
// The question scope of a recognition run: the question headings of the reference documents and
// the question pass that finds where each question's work starts and ends on the students' pages.
// Both read on a worker thread over a copy of the project; their edits put the results into the
// window's project on the UI thread.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>

namespace zv {
struct Project;

namespace OrderedQuestionRecognition {

// Writes what was found into a project; false when it changed nothing.
using Edit = std::function<bool(Project&)>;
using Report = std::function<void(const std::optional<QString>& text, std::optional<double> fraction)>;

// Reads the question headings of `references` on `project` and applies them to it (the run goes
// on with the result); the edit applies the same to the window's project.
Edit recognizeReferenceQuestions(Project& project, const QList<InputKind>& references, bool preservingConfirmed,
                                 const ModelReader& reader, std::stop_token stop);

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
