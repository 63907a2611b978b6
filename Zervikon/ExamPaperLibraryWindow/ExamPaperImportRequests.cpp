/*
 * Creates the request centre at first use and keeps it until the process ends.
 */
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperImportRequests.h"

namespace zv {

ExamPaperImportRequests& ExamPaperImportRequests::center()
{
    static ExamPaperImportRequests* instance = new ExamPaperImportRequests;
    return *instance;
}

} // namespace zv
