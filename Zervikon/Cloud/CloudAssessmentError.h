#pragma once
#include <QString>
#include <exception>
#include <string>

namespace zv {

// The error of every cloud path: requests, replies and the project changes made from them.
class CloudAssessmentError : public std::exception {
public:
    enum class Case { invalidResponse, insufficientQuota, unauthorized, unavailable, projectChanged, needsReview,
                      privacyUnavailable, busy };

    explicit CloudAssessmentError(Case c) : case_(c), what_(description().toStdString()) {}
    static CloudAssessmentError invalidResponse() { return CloudAssessmentError(Case::invalidResponse); }
    static CloudAssessmentError projectChanged() { return CloudAssessmentError(Case::projectChanged); }

    Case errorCase() const { return case_; }
    // The Dutch description shown to the teacher.
    QString description() const;
    const char* what() const noexcept override;

    friend bool operator==(const CloudAssessmentError& a, const CloudAssessmentError& b) { return a.case_ == b.case_; }

private:
    Case case_;
    std::string what_;
};

} // namespace zv
