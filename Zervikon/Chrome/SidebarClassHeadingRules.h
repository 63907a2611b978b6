#pragma once
// The sidebar's class and test headings: their texts per kind, and what a committed edit reports.
#include <QString>
#include <optional>

namespace zv::SidebarClassHeadingRules {

enum class Kind { className, examTitle };

QString placeholder(Kind kind);
QString helpText(Kind kind);
QString accessibilityName(Kind kind);
QString accessibilityAction(Kind kind);
// The hosted view's height: 22 points for the class, 19 for the test.
int height(Kind kind);

inline const QString addStudentTitle = QStringLiteral("Voeg leerling toe");
inline const QString addStudentSymbol = QStringLiteral("person.badge.plus");
inline const QString addStudentWaitReason =
    QStringLiteral("Wacht tot de herkenning klaar is om leerlingen toe te voegen.");

// The committed name: trimmed, none when nothing remains.
std::optional<QString> committedName(const QString& text);
// Whether committing `text` over `shown` reports a rename (two absent names are equal).
bool isRename(const std::optional<QString>& shown, const QString& text);

} // namespace zv::SidebarClassHeadingRules
