#pragma once
// Blank exam papers and library folders for the exam-paper tests and benchmark.
#include <QByteArray>
#include <QString>

namespace zv::test {

// A blank A4 paper of `pages` portrait pages, each with a printed heading.
QByteArray blankA4Paper(int pages = 1);
// A blank booklet paper of `sheets` folded A3 sheets: per sheet a front spread (pages 4 and 1) and
// a back spread (pages 2 and 3), each half a printed answer sheet with a real text layer.
QByteArray blankBookletPaper(int sheets = 1);
// A library file path ("…/Examenpapier/bibliotheek.json") in a new temporary folder that lives as
// long as the process; neither the folders nor the file exist yet.
QString temporaryLibraryLocation();

} // namespace zv::test
