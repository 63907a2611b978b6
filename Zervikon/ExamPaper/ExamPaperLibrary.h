#pragma once
#include "Zervikon/Model/ProjectExamPaper.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace zv::ExamPaperLibrary {

class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library's standard variant (or the built-in one) as a project snapshot. Throws only when the
// built-in variant cannot be built.
ProjectExamPaper defaultSnapshot(const std::optional<QString>& location = std::nullopt);

} // namespace zv::ExamPaperLibrary
