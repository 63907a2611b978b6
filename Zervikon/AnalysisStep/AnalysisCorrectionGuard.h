#pragma once
// The correction callbacks of a preview held to the document they were built for: a gesture that
// ends after the window moved on to another student or sheet acts on nothing.
#include "Zervikon/Canvas/AnalysisCorrectionActions.h"

#include <functional>

namespace zv::AnalysisCorrectionGuard {

// The callbacks acting only while `stillCurrent` holds (the preview they were built for is still
// the one shown); a callback that is absent stays absent.
AnalysisCorrectionActions guarded(AnalysisCorrectionActions actions, std::function<bool()> stillCurrent);

} // namespace zv::AnalysisCorrectionGuard
