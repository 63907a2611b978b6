#pragma once
#include "Zervikon/Model/Coding.h"

#include <QString>
#include <array>
#include <optional>

namespace zv {

// The grade formulas.
enum class ProvisionalGradeMethod { cito, standard };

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

// The category of a typed category text: white space anywhere is dropped and the rest, upper-cased,
// must be a raw value exactly ("t 1" is T1; "T3" and "RT" are none).
std::optional<RTTICategory> parseRTTICategory(const QString& text);
std::optional<RTTICategory> parseRTTICategory(const std::optional<QString>& text);

} // namespace zv
