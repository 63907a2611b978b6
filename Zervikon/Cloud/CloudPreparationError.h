#pragma once
// The error of everything before a cloud request leaves the machine: preparation, its images and
// documents, the checks of a prepared request and the limits of a linking batch.
#include <QString>

#include <cstddef>
#include <exception>
#include <string>

namespace zv::CloudAssessmentPayload {

class PreparationError : public std::exception {
public:
    enum class Case { emptyScope, unassignedPages, questionLabels, missingAnswer, missingSolution, missingCorrection,
                      unknownFront, answerInPrivateArea, sensitiveText, unavailableImage, limitExceeded,
                      reviewRequired };

    explicit PreparationError(Case c) : case_(c), what_(errorDescription().toStdString()) {}
    Case errorCase() const { return case_; }
    // The Dutch sentence shown to the teacher.
    QString errorDescription() const;
    const char* what() const noexcept override;

    friend bool operator==(const PreparationError& a, const PreparationError& b) { return a.case_ == b.case_; }

private:
    Case case_;
    std::string what_;
};

inline size_t qHash(const PreparationError& error, size_t seed = 0) noexcept
{
    return size_t(error.errorCase()) ^ seed;
}

} // namespace zv::CloudAssessmentPayload
