#pragma once
#include <QString>
#include <exception>
#include <string>

namespace zv {

// Why a frame placement was refused; the project is unchanged.
class FramePlacementError : public std::exception {
public:
    enum class Case {
        projectChanged,    // the question, the student or the PDF is not as the caller saw it, or a
                           // fragment lies outside the PDF's pages
        unusableFragments, // no fragment is usable, or the first is not on the expected page
    };

    explicit FramePlacementError(Case c) : case_(c), what_(description().toStdString()) {}

    Case errorCase() const { return case_; }
    // The Dutch description shown to the teacher.
    QString description() const;
    const char* what() const noexcept override;

private:
    Case case_;
    std::string what_;
};

} // namespace zv
