// Stub until the usage statistics are built: the choice is stored; there is no statistics state
// yet to clear.
#include "Zervikon/Account/UsageStatisticsReporter.h"

#include "Platform/Preferences/Preferences.h"

namespace zv {

UsageStatisticsReporter& UsageStatisticsReporter::shared()
{
    static UsageStatisticsReporter reporter;
    return reporter;
}

void UsageStatisticsReporter::setEnabled(bool enabled) { Preferences::standard().setValue(enabledKey, enabled); }

} // namespace zv
