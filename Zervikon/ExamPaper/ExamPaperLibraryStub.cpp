// Stub until the exam-paper library is built: there is no default variant yet, so new
// projects start without an exam paper.
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"

namespace zv::ExamPaperLibrary {

ProjectExamPaper defaultSnapshot(const std::optional<QString>&)
{
    throw LibraryError("the built-in exam paper is not available");
}

} // namespace zv::ExamPaperLibrary
