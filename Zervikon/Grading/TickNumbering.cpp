// Tick numbering of additive marks. Placeholder until the grading rules are built: both
// operations leave the student unchanged.
#include "Zervikon/Model/Student.h"

namespace zv {

void Student::migrateCurlOrdering() {}

void Student::recordCurlRemoval(const QString&) {}

} // namespace zv
