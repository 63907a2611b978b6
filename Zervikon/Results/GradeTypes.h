/*
 * Defines the grade method and question category enums, each with an EnumTraits table that pairs
 * its values with their text.
 */
#pragma once
#include "Zervikon/Model/Coding.h"

#include <QString>
#include <array>
#include <optional>

namespace zv {

// The grade formulas.
enum class ProvisionalGradeMethod { cito, standard };

// The array's size is deduced from the pairs, so a new enumerator without a pair still compiles
// but has no text in the table.
template <> struct EnumTraits<ProvisionalGradeMethod> {
    static constexpr std::array values{
        std::pair{ProvisionalGradeMethod::cito, std::string_view("cito")},
        std::pair{ProvisionalGradeMethod::standard, std::string_view("standard")},
    };
};

// Question categories: reproduction, familiar application, unfamiliar application, insight.
enum class RTTICategory { R, T1, T2, I };

template <> struct EnumTraits<RTTICategory> {
    static constexpr std::array values{
        std::pair{RTTICategory::R, std::string_view("R")},
        std::pair{RTTICategory::T1, std::string_view("T1")},
        std::pair{RTTICategory::T2, std::string_view("T2")},
        std::pair{RTTICategory::I, std::string_view("I")},
    };
};

} // namespace zv
