#pragma once
// The graded class of the shared class data: its questions (with RTTI categories) and pupils with
// the scores and not-attempted marks of its truth file.
#include "Zervikon/Model/Project.h"

#include <QString>

namespace zv::test {

// Reads `truthPath` (truth.json); an empty project when it cannot be read.
Project gradedClassFromTruth(const QString& truthPath);

} // namespace zv::test
