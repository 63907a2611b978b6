#include "Zervikon/ProjectWindow/AnalysisFeedbackSidebar.h"

#include "Zervikon/Model/Student.h"

namespace zv::AnalysisFeedbackSidebar {

// A pupil's comment needs review until one is confirmed.
bool needsReview(const Student& student) { return !student.confirmedGeneralComment().has_value(); }

} // namespace zv::AnalysisFeedbackSidebar
