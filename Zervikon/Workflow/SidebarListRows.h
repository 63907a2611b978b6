#pragma once
// The heading and import rows that the assign and link sidebars build alike, for either row type.
#include "Zervikon/Model/InputKind.h"

#include <QString>
#include <optional>
#include <utility>

namespace zv::SidebarListRows {

template <class Row>
Row heading(QString key, QString title, std::optional<QString> symbol, std::optional<InputKind> input = std::nullopt)
{
    Row r;
    r.kind = Row::Kind::heading;
    r.key = std::move(key);
    r.title = std::move(title);
    r.symbol = std::move(symbol);
    r.input = input;
    return r;
}

// The row that offers an import of the kind; a blocked import is disabled and tells why.
template <class Row> Row importRow(InputKind kind, QString title, const std::optional<QString>& blocked)
{
    Row r;
    r.kind = Row::Kind::importRow;
    r.key = QStringLiteral("import:%1").arg(int(kind));
    r.title = std::move(title);
    r.symbol = QStringLiteral("doc.badge.plus");
    r.input = kind;
    r.enabled = !blocked;
    r.help = blocked;
    return r;
}

} // namespace zv::SidebarListRows
