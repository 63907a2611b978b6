#pragma once
// Classes for the assign step: the shared class 4B with its scan and the teacher's two-page sets,
// and a large generated class of unassigned sets.
#include "Zervikon/Model/Project.h"

#include <QString>

namespace zv::test {

// The class of `folder` (klas-4b: truth.json, scans-a4.pdf): its pupils in class order and
// questions, the scan, one set per pupil's pages, and the first `assignedSets` sets given to
// their pupils. An empty project when the files cannot be read.
Project classForAssigning(const QString& folder, int assignedSets = 0);

// The pupil of each set of `folder`'s scans-a4.pdf, in set order.
QStringList pupilsOfSets(const QString& folder);

// `students` pupils and one scan of `pages` blank pages in sets of `pages / students` pages, all
// unassigned; every other set's first page carries a name proposal of its pupil.
Project largeClassForAssigning(int students, int pages);

} // namespace zv::test
