/*
 * Ties three things to each work step: the text it is named by, its place in allWorkSteps and its
 * colour. A new step has to be added to the enumeration, the EnumTraits table, allWorkSteps and
 * the switch in accent, since these lists don't derive from one another.
 */
#pragma once
#include "Zervikon/Model/CollegeColors.h"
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

// The step's colour: the tint of its toolbar, sidebars, buttons, selection marks and empty states.
inline QColor accent(WorkStep step)
{
    switch (step) {
    case WorkStep::assignment: return CollegeColors::blue();
    case WorkStep::linking: return CollegeColors::purple();
    case WorkStep::marking: return CollegeColors::magenta();
    case WorkStep::analysis: return CollegeColors::green();
    case WorkStep::discussion: return CollegeColors::logoDarkBlue();
    }
    // Reached only when step holds a number outside the enumeration, for instance through a cast;
    // without it the function would then end without a value.
    return CollegeColors::blue();
}
inline QColor controlTint(WorkStep step) { return accent(step); }
inline QColor accentInk(WorkStep step) { return accent(step); }

} // namespace zv
