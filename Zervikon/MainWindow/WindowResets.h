#pragma once
// The resets and removals of one project window: the reset of a step's work behind its
// confirmation, and the removal of sets of scan pages. A part of the window's controller. No
// widgets.
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Session/MenuItemState.h"
#include "Zervikon/Session/WorkflowReset.h"

#include <QList>

namespace zv {
class ProjectWindowController;
struct BookletToRemove;

class WindowResets {
public:
    explicit WindowResets(ProjectWindowController& controller);

    // The reset command of the toolbar's step, as the menus show it.
    WorkflowResetAction workflowResetAction();
    void requestWorkflowReset();
    // False when the project reset found nothing.
    bool resetWorkflow(WorkStep step);
    void requestBookletRemoval(const BookletToRemove& booklet);
    // Whether a removal of booklets may run now; the reason when not.
    MenuItemState removeBookletsItem() const;
    void removeBooklets(const QList<QList<PageRef>>& sets);

private:
    ProjectWindowController& controller_;
};

} // namespace zv
