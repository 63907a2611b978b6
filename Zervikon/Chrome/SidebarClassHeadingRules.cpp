/*
 * Supplies the Dutch texts and fixed height for each kind of heading, and reduces typed text to
 * the name that a commit would store.
 */
#include "Zervikon/Chrome/SidebarClassHeadingRules.h"

namespace zv::SidebarClassHeadingRules {

QString placeholder(Kind kind) { return kind == Kind::className ? QStringLiteral("Klas") : QStringLiteral("Toetsaanduiding"); }

QString helpText(Kind kind)
{
    return kind == Kind::className ? QStringLiteral("Dubbelklik om de klasaanduiding te wijzigen.")
                                   : QStringLiteral("Dubbelklik om de toetsaanduiding te wijzigen.");
}

QString accessibilityName(Kind kind)
{
    return kind == Kind::className ? QStringLiteral("Klasaanduiding") : QStringLiteral("Toetsaanduiding");
}

QString accessibilityAction(Kind kind)
{
    return kind == Kind::className ? QStringLiteral("Wijzig klasaanduiding") : QStringLiteral("Wijzig toetsaanduiding");
}

int height(Kind kind) { return kind == Kind::className ? 22 : 19; }

// Inner spaces stay: "  4 havo " becomes "4 havo", and a text of blanks becomes an absent name.
std::optional<QString> committedName(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional(t);
}

// Compares after trimming: " 4H " over "4H" is no rename, clearing "4H" is one, and blanks over an
// absent name are none.
bool isRename(const std::optional<QString>& shown, const QString& text) { return committedName(text) != shown; }

} // namespace zv::SidebarClassHeadingRules
