/*
 * Lists the recognition engines and the texts they are stored under, which lets the enumeration
 * codec in Coding.h handle them.
 */
#pragma once
#include "Zervikon/Model/Coding.h"

#include <array>

namespace zv {

// The engines that produce recognition and comment results.
enum class LocalRecognitionModel { qwen, appleIntelligence, ocr, rules };

template <> struct EnumTraits<LocalRecognitionModel> {
    // Stored data holds these texts, so changing one makes existing values unreadable.
    static constexpr std::array values{
        std::pair{LocalRecognitionModel::qwen, std::string_view("qwen")},
        std::pair{LocalRecognitionModel::appleIntelligence, std::string_view("appleIntelligence")},
        std::pair{LocalRecognitionModel::ocr, std::string_view("ocr")},
        std::pair{LocalRecognitionModel::rules, std::string_view("rules")},
    };
};

} // namespace zv
