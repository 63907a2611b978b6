#pragma once
// The 4B class of the shared class data as a project in every step: graded pupils holding their
// pages of the A4 scans, the test and its worked solutions imported.
#include "Zervikon/Model/Project.h"

namespace zv::test {

// An empty project when the class data cannot be read.
Project classProjectFromData(const QString& folder);

} // namespace zv::test
