#pragma once
// What the grading sidebar lists, its print range and its correction-reset choices, without widgets.
#include "Zervikon/Model/GradingCorrectionReset.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/Chrome/SidebarRangeSelection.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

// One choice of the reset confirmation.
struct GradingSidebarResetAction {
    QString title;
    GradingCorrectionReset scope;
    bool enabled = false;
    // The help text of the choice's button: empty when it can be pressed.
    QString help() const;
    friend bool operator==(const GradingSidebarResetAction&, const GradingSidebarResetAction&) = default;
};

namespace GradingSidebarTexts {
inline const QString resetTitle = QStringLiteral("Correcties resetten?");
inline const QString resetMessage =
    QStringLiteral("De scores, correctietekens en opmerkingen bij de gekozen opgaven worden gewist.");
inline const QString nothingToReset = QStringLiteral("Er zijn geen correcties om te resetten.");
inline const QString cancel = QStringLiteral("Annuleer");
} // namespace GradingSidebarTexts

// The inputs of one grading sidebar that decide its rows.
struct GradingSidebarContent {
    QList<Student> students;
    QList<Question> questions;
    bool horizontal = false; // grouped by question (true) or by student (false)
    QString search;
    bool onlyUngraded = false;
    // The answer selected in the window.
    std::optional<QUuid> studentID;
    std::optional<QString> questionNumber;

    // The choices of the reset confirmation for a row (both given), a question header (question
    // only) or a student header (student only); nothing when no choice can be pressed.
    std::optional<QList<GradingSidebarResetAction>> resetRequest(const Student* student, const Question* question) const;
};

} // namespace zv
