#pragma once
namespace zv {
struct Student;
namespace AnalysisFeedbackSidebar {
// The student's general comment still needs the teacher's review.
bool needsReview(const Student& student);
} // namespace AnalysisFeedbackSidebar
} // namespace zv
