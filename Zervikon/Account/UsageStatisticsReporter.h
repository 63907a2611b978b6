#pragma once
// The opt-in usage statistics: whether the teacher shares them, and their stored state.
#include <QString>

namespace zv {
class Preferences;

class UsageStatisticsReporter {
public:
    // Whether additional usage statistics are shared (default off).
    static inline const QString enabledKey = QStringLiteral("AdditionalUsageStatistics");
    static constexpr bool defaultEnabled = false;

    // The one reporter, over the app's preferences.
    static UsageStatisticsReporter& shared();

    // Stores the choice; turning it off clears the stored statistics state.
    void setEnabled(bool enabled);

private:
    UsageStatisticsReporter() = default;
};

} // namespace zv
