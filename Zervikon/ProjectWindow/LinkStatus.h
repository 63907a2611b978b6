#pragma once
// The link status of a scan page or a question in the sidebars: green, ink, orange, red.

namespace zv {

enum class LinkStatus { linked, notAttempted, proposed, unresolved };

} // namespace zv
