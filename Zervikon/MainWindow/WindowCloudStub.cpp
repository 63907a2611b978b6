/*
 * Fixed answers for a window without a cloud client: no client, one Dutch unavailability sentence,
 * the standard stage.
 */
#include "Zervikon/MainWindow/WindowCloud.h"

namespace zv::WindowCloud {
bool hasClient() { return false; }
std::optional<QString> unavailableReason() { return QStringLiteral("De clouddienst is momenteel niet beschikbaar."); }
WindowMenus::CloudBuild build() { return WindowMenus::CloudBuild::standard; }
} // namespace zv::WindowCloud
