/*
 * Hands each alert on to the app's warning functions through one shared object, so callers depend
 * on the interface alone.
 */
#include "Zervikon/Lists/ListAlerts.h"

#include "Zervikon/Chrome/WarningNotice.h"

namespace zv {
namespace {

class MessageBoxListAlerts final : public ListAlerts {
public:
    bool confirm(QWidget* over, const QString& title, const QString& message, const QString& destructive) override
    {
        return confirmDestructive(over, title, message, destructive);
    }

    void notice(QWidget* over, const QString& title, const QString& message) override
    {
        showWarningNotice(over, title, message);
    }
};

} // namespace

ListAlerts& ListAlerts::messageBoxes()
{
    // Built on the first call and kept until exit; callers do not own it.
    static MessageBoxListAlerts alerts;
    return alerts;
}

} // namespace zv
