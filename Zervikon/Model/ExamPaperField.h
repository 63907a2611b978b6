#pragma once
#include "Zervikon/Model/Coding.h"

#include <QRectF>
#include <QString>
#include <array>
#include <optional>

namespace zv {

// The three header boxes of printed exam paper.
enum class ExamPaperField { name, total, grade };

template <> struct EnumTraits<ExamPaperField> {
    static constexpr std::array values{
        std::pair{ExamPaperField::name, std::string_view("name")},
        std::pair{ExamPaperField::total, std::string_view("total")},
        std::pair{ExamPaperField::grade, std::string_view("grade")},
    };
};

inline constexpr std::array allExamPaperFields{ExamPaperField::name, ExamPaperField::total, ExamPaperField::grade};

// "Naam", "Totaalscore", "Cijfer".
QString examPaperFieldTitle(ExamPaperField field);

// The header boxes of one page, in unit page coordinates; absent = not located.
struct ExamPaperHeader {
    std::optional<QRectF> name;
    std::optional<QRectF> grade;
    std::optional<QRectF> total;

    std::optional<QRectF>& operator[](ExamPaperField f);
    const std::optional<QRectF>& operator[](ExamPaperField f) const;
    friend bool operator==(const ExamPaperHeader&, const ExamPaperHeader&) = default;
};

ZV_DECLARE_CODEC(ExamPaperHeader);

} // namespace zv
