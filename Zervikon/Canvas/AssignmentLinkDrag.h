#pragma once
// The private drag type of the app's assignment drags (sidebar rows onto scan and reference pages)
// and the codec of the item such a drag carries. Only drags started inside the app carry it; a drop
// target still checks the drag's source and that the item names something of the project.
#include "Zervikon/Model/PageRef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace zv {

namespace AssignmentLinkDrag {
inline const QString mimeType = QStringLiteral("nl.velmora.zervikon.assignment-link");
// A payload larger than this is refused unread.
inline constexpr qsizetype maximumPayloadSize = 64 * 1024;
} // namespace AssignmentLinkDrag

// The dragged item.
struct AssignmentLinkItem {
    enum class Kind { student, studentQuestion, referenceQuestion, scanPages, scanSet };
    Kind kind = Kind::student;
    QUuid student;            // student, studentQuestion; the suggested student of scanPages
    QString question;         // studentQuestion, referenceQuestion
    QString referenceKind;    // referenceQuestion: "exercise" or "solution"
    QList<PageRef> pages;     // scanPages, scanSet

    QByteArray encoded() const;
    // None for anything that is not a well-formed item of a known kind.
    static std::optional<AssignmentLinkItem> decode(const QByteArray& data);
    friend bool operator==(const AssignmentLinkItem&, const AssignmentLinkItem&) = default;
};

} // namespace zv
