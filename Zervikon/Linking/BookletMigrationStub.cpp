// Placeholder until booklet support is built: version-1 projects keep their scans as they are.
#include "Zervikon/Linking/BookletSupport.h"

namespace zv::BookletSupport {

void migrate(Project&) {}

} // namespace zv::BookletSupport
