#pragma once
// The one error of the school-service features (the feature grant, the sign-in check, the grade
// transfer), each case with the Dutch sentence the windows show.
#include <QString>

#include <cstddef>
#include <exception>
#include <string>

namespace zv {

class SomtodayTransferError : public std::exception {
public:
    enum class Case { accessUnavailable, notFinalized, unknownPage, contextChanged, invalidSelection, staleConfirmation, busy };

    explicit SomtodayTransferError(Case c) : case_(c), what_(errorDescription().toStdString()) {}

    Case errorCase() const { return case_; }
    QString errorDescription() const;
    const char* what() const noexcept override;

    friend bool operator==(const SomtodayTransferError& a, const SomtodayTransferError& b) { return a.case_ == b.case_; }

private:
    Case case_;
    std::string what_;
};

inline size_t qHash(const SomtodayTransferError& error, size_t seed = 0) noexcept
{
    return size_t(error.errorCase()) ^ seed;
}

} // namespace zv
