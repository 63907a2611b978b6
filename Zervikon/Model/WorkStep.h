#pragma once
#include "Zervikon/Model/Coding.h"

#include <array>

namespace zv {

// The five work steps, in order.
enum class WorkStep { assignment, linking, marking, analysis, discussion };

template <> struct EnumTraits<WorkStep> {
    static constexpr std::array values{
        std::pair{WorkStep::assignment, std::string_view("assignment")},
        std::pair{WorkStep::linking, std::string_view("linking")},
        std::pair{WorkStep::marking, std::string_view("marking")},
        std::pair{WorkStep::analysis, std::string_view("analysis")},
        std::pair{WorkStep::discussion, std::string_view("discussion")},
    };
};

inline constexpr std::array allWorkSteps{WorkStep::assignment, WorkStep::linking, WorkStep::marking,
                                         WorkStep::analysis, WorkStep::discussion};

} // namespace zv
