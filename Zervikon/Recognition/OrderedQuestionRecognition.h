#pragma once
// The question scope of a recognition run: the question headings of the reference documents and
// the question pass that finds where each question's work starts and ends on the students' pages.
// Both read on a worker thread over a copy of the project; their edits put the results into the
// window's project on the UI thread.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Model/PageRef.h"

#include <QList>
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

} // namespace OrderedQuestionRecognition
} // namespace zv
