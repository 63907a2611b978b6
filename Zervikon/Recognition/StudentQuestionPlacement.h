#pragma once
#include "Zervikon/Model/ScanQuestionRange.h"

#include <QMap>
#include <QString>
#include <optional>

namespace zv {

// The ranges of every question of one student over a list of pages.
class StudentQuestionPlacement {
public:
    StudentQuestionPlacement() = default;
    explicit StudentQuestionPlacement(QMap<QString, ScanQuestionRange> linked, QMap<QString, ScanQuestionRange> proposed = {})
        : linked_(std::move(linked)), proposed_(std::move(proposed))
    {
    }

    // The question's range from the student's boundary override, else its linked anchor; none when
    // it is not linked or its work is missing.
    std::optional<ScanQuestionRange> linkedRange(const QString& question) const
    {
        const auto it = linked_.constFind(question);
        return it == linked_.constEnd() ? std::nullopt : std::optional(*it);
    }
    // The range proposed from recognised question markers.
    std::optional<ScanQuestionRange> proposedRange(const QString& question) const
    {
        const auto it = proposed_.constFind(question);
        return it == proposed_.constEnd() ? std::nullopt : std::optional(*it);
    }

private:
    QMap<QString, ScanQuestionRange> linked_;
    QMap<QString, ScanQuestionRange> proposed_;
};

} // namespace zv
