#pragma once
// The class of the shared class data ready for grading: its questions, its pupils with their
// pages of the A4 scan (the scan's bytes included) and nothing graded yet; and a generated class
// for the grading benchmarks.
#include "Zervikon/Model/Project.h"

#include <QString>

namespace zv::test {

// Reads truth.json and scans-a4.pdf from `folder`; an empty project when they cannot be read.
// Question "3" is graded additively, every other one deductively.
Project klas4bForGrading(const QString& folder);

} // namespace zv::test
