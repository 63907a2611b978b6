/*
 * Stores the reason as a dynamic property on the control and lets one shared event filter answer
 * tooltip events from it. The filter sits on the control and on its parent, as the event may
 * arrive at either; it searches from the child under the pointer up to the widget that got the
 * event.
 */
#include "Zervikon/Chrome/DisabledReason.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace zv {

namespace {

const char* reasonProperty = "zvDisabledReason";

// Shows the reason of a disabled child, which Qt gives no tooltip event of its own.
class DisabledTooltip final : public QObject {
public:
    using QObject::QObject;
    static DisabledTooltip* instance()
    {
        static auto* filter = new DisabledTooltip();
        return filter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* host = qobject_cast<QWidget*>(watched);
        if (!host)
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QWidget* child = host->childAt(help->pos());
        // The innermost disabled widget with a reason wins; enabled ones are passed over, so their
        // ordinary tooltips are left to Qt.
        for (QWidget* w = child ? child : host; w; w = w == host ? nullptr : w->parentWidget()) {
            const QVariant reason = w->property(reasonProperty);
            if (!w->isEnabled() && reason.isValid() && !reason.toString().isEmpty()) {
                QToolTip::showText(help->globalPos(), reason.toString(), w);
                return true;
            }
            if (w == host)
                break;
        }
        return false;
    }
};

} // namespace

void setDisabledReason(QWidget* control, const std::optional<QString>& reason)
{
    if (!control)
        return;
    if (reason && !reason->isEmpty()) {
        control->setProperty(reasonProperty, *reason);
        control->setAccessibleDescription(*reason);
        // Installing the same filter object again does not make it run twice, so repeated calls
        // add nothing.
        control->installEventFilter(DisabledTooltip::instance());
        if (control->parentWidget())
            control->parentWidget()->installEventFilter(DisabledTooltip::instance());
    } else {
        // An invalid variant removes the property; the filters stay, since siblings may use the
        // one on the parent.
        control->setProperty(reasonProperty, QVariant());
        control->setAccessibleDescription(QString());
    }
}

std::optional<QString> disabledReason(const QWidget* control)
{
    const QVariant v = control ? control->property(reasonProperty) : QVariant();
    if (!v.isValid() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

} // namespace zv
