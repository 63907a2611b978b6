/*
 * Gives no reason against any import, whatever the project, window or kind.
 */
#include "Zervikon/AssignStep/AssignImportRules.h"

namespace zv {

std::optional<QString> importUnavailableReason(const Project&, const WindowState&, InputKind) { return std::nullopt; }

} // namespace zv
