#pragma once
// The link-step pane mounted over a document and a window state, as the window mounts it: writes
// go to the document (one undo step each), state changes to the record, sounds are recorded.
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Fakes.h"

#include <memory>

namespace zv::test {

struct LinkStepHarness {
    explicit LinkStepHarness(const Project& project)
        : document([&] {
              MarkingDocument value;
              value.project = project;
              return value;
          }())
    {
        state.workStep = WorkStep::linking;
        state.toolbarStep = WorkStep::linking;
        LinkStepCallbacks callbacks;
        callbacks.write = [this](const Project& changed, const QString& name) {
            MarkingDocument value = document.value();
            value.project = changed;
            document.write(value, name);
            ++writes;
        };
        callbacks.update = [this](const std::function<void(WindowState&)>& change) { change(state); };
        callbacks.play = [this](GradingSoundCue cue) { sounds.append(cue); };
        callbacks.recognitionRunning = [this] { return recognizing; };
        callbacks.confirmLinkRemoval = [this](const QString& text) {
            confirmations.append(text);
            return confirm ? confirm() : true;
        };
        callbacks.confirm = [this](const QString& title, const QString&, const QString&) {
            confirmations.append(title);
            return confirm ? confirm() : true;
        };
        callbacks.importFiles = [this](InputKind kind) { imports.append(kind); };
        callbacks.importUnavailable = [this](InputKind) { return importBlock; };
        callbacks.selectWorkStep = [this](WorkStep step) { stepRequests.append(step); };
        pane = std::make_unique<LinkStepPane>(document, [this]() -> const WindowState& { return state; }, callbacks,
                                              clock);
    }

    ProjectDocument document;
    WindowState state;
    ManualScheduler clock;
    int writes = 0;
    QList<GradingSoundCue> sounds;
    bool recognizing = false;
    std::function<bool()> confirm; // the teacher's answer; confirms when empty
    QStringList confirmations;
    QList<InputKind> imports;
    std::optional<QString> importBlock; // why imports are refused now
    QList<WorkStep> stepRequests;
    std::unique_ptr<LinkStepPane> pane;
};

} // namespace zv::test
