#pragma once
// Blank exam papers, library folders and corrected exports for the exam-paper tests and benchmark.
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/Model/Project.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace zv::test {

// A blank A4 paper of `pages` portrait pages, each with a printed heading.
QByteArray blankA4Paper(int pages = 1);
// A blank booklet paper of `sheets` folded A3 sheets: per sheet a front spread (pages 4 and 1) and
// a back spread (pages 2 and 3), each half a printed answer sheet with a real text layer.
QByteArray blankBookletPaper(int sheets = 1);
// A library file path ("…/Examenpapier/bibliotheek.json") in a new temporary folder that lives as
// long as the process; neither the folders nor the file exist yet.
QString temporaryLibraryLocation();

// The case of the library error that `run` throws, or none when it throws nothing.
std::optional<ExamPaperLibrary::LibraryError::Case> libraryErrorOf(const std::function<void()>& run);

// The A4 export of every page of `scan` with the project's corrections, header values and footers
// (not for the overprint, without the provisional grade, footers naming `referenceName`).
QByteArray correctedA4(const Project& project, const ScanFile& scan, const QString& referenceName);

} // namespace zv::test
