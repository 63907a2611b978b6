#pragma once
// What the general-comment list reads of the window's comment job.
namespace zv {

struct StudentFeedbackJobStatus {
    bool isRunning = false;
};

} // namespace zv
