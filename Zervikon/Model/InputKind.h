#pragma once
#include "Zervikon/Model/Coding.h"

#include <QString>

#include <array>

namespace zv {

// The four kinds of imported input. `exercise` is the test itself, `solution` its answer model.
enum class InputKind { scan, exercise, solution, workbook };

template <> struct EnumTraits<InputKind> {
    static constexpr std::array values{
        std::pair{InputKind::scan, std::string_view("scan")},
        std::pair{InputKind::exercise, std::string_view("exercise")},
        std::pair{InputKind::solution, std::string_view("solution")},
        std::pair{InputKind::workbook, std::string_view("workbook")},
    };
};

// "Leerlingwerk", "Toetsopgaven", "Correctiemodel", "Excel".
inline QString inputKindTitle(InputKind kind)
{
    switch (kind) {
    case InputKind::scan: return QStringLiteral("Leerlingwerk");
    case InputKind::exercise: return QStringLiteral("Toetsopgaven");
    case InputKind::solution: return QStringLiteral("Correctiemodel");
    case InputKind::workbook: return QStringLiteral("Excel");
    }
    return {};
}

} // namespace zv
