/*
 * Stores the step as a dynamic property on a tree's root and tints the tree through that root's
 * palette; a lookup climbs the parents to the nearest valid step.
 */
#include "Zervikon/Chrome/WorkspaceThemeScope.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace zv {

namespace {
constexpr const char* stepProperty = "zervikonWorkspaceStep";
}

void applyWorkspaceTheme(QWidget* root, WorkStep step)
{
    if (!root)
        return;
    root->setProperty(stepProperty, int(step));
    // Only the tint is the tree's own: every other role keeps following the parent.
    QPalette own;
    // Must precede setColor, which marks the roles it sets; clearing afterwards would drop the
    // tint.
    own.setResolveMask(0);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        own.setColor(group, QPalette::Highlight, accent(step));
    root->setPalette(own);
}

WorkStep workspaceStep(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(stepProperty);
        if (v.isValid()) {
            const int i = v.toInt();
            // The stored number indexes allWorkSteps, so its order must match the enum values.
            if (i >= 0 && i < int(allWorkSteps.size()))
                return allWorkSteps[size_t(i)];
        }
    }
    return WorkStep::assignment;
}

} // namespace zv
