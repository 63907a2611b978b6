#pragma once
// Projects for the analysis step: the shared class with its A4 scans and its A3 booklet scan, each
// pupil holding their pages and a few comments; and generated A3 booklets of any size.
#include "Zervikon/Model/Project.h"

#include <QString>

namespace zv::test {

// A booklet scan of `sheets` double-sided A3 sheets (2 sides each), imported as the app imports it.
ScanFile bookletScan(const QString& name, int sheets);

// The shared class data in `dataFolder` (klas-4b): graded pupils, scans-a4.pdf with each pupil's pages, and (with
// `withBooklet`) scans-a3-booklet.pdf; every pupil gets a marked comment on each of their pages.
// Empty when the data cannot be read.
Project analysisClass(const QString& dataFolder, bool withBooklet = true);

} // namespace zv::test
