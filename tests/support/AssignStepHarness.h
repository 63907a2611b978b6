#pragma once
// The assign step's sidebar mounted over a document, the way a project window mounts it: one
// state record the pane reads and changes through its callbacks, a recognition job to set, fake
// services and alerts. Widget tests only.
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/WindowServices.h"

#include "Zervikon/AssignStep/AssignListView.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <functional>
#include <memory>

namespace zv::test {

struct AssignStepHarness : WindowServices {
    explicit AssignStepHarness(const Project& project) : document(valueOf(project))
    {
        state.workStep = WorkStep::assignment;
        AssignStepCallbacks callbacks;
        callbacks.changeState = [this](const std::function<void(WindowState&)>& edit) { edit(state); };
        callbacks.recognition = [this] { return recognition; };
        callbacks.importFiles = [this](InputKind kind) { imports.append(kind); };
        callbacks.recognizeScans = [this](ScanRecognitionScope scope) { recognized.append(scope); };
        callbacks.openRecognitionMenu = [this](ActionMenuPosition at) { recognitionMenus.append(at); };
        pane = std::make_unique<AssignStepPane>(contextFor(document), [this]() -> const WindowState& { return state; },
                                                callbacks, &window);
    }

    static MarkingDocument valueOf(const Project& project)
    {
        MarkingDocument d;
        d.project = project;
        return d;
    }
    // A change of the window's own, followed by the redraw the window does.
    void change(const std::function<void(WindowState&)>& edit)
    {
        edit(state);
        pane->refresh();
    }

    ProjectDocument document;
    WindowState state;
    WindowLookups::RecognitionRun recognition;
    QList<InputKind> imports;
    // The recognition runs asked for, and where the recognition menu was opened.
    QList<ScanRecognitionScope> recognized;
    QList<ActionMenuPosition> recognitionMenus;
    QObject window;
    std::unique_ptr<AssignStepPane> pane;
};

// Drags the item of row `from` onto row `to` (at `height`, a fraction of the row's height from its
// top) with the list's own drag events; true when the list took the move and the drop.
// `beforeDrop` checks the list's state while the drag hovers; false stops before the drop.
inline bool dragAssignRow(AssignListView* list, int from, int to, const std::function<bool()>& beforeDrop = {},
                          double height = 0.5)
{
    const auto item = list->dragItem(from);
    if (!item)
        return false;
    std::unique_ptr<QMimeData> data(list->mimeDataFor(*item));
    list->scrollTo(list->listModel()->index(to));
    const QRect row = list->visualRect(list->listModel()->index(to));
    const QPoint target(row.center().x(), row.top() + int(height * row.height()));
    QDragEnterEvent enter(target, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(target, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &move);
    if (!move.isAccepted() || (beforeDrop && !beforeDrop()))
        return false;
    QDropEvent drop(QPointF(target), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &drop);
    QCoreApplication::processEvents(); // the drop is applied after the drag has ended
    return drop.isAccepted();
}

} // namespace zv::test
