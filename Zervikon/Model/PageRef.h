#pragma once
#include "Zervikon/Model/Coding.h"

#include <QHash>
#include <QString>
#include <QUuid>
#include <compare>

namespace zv {

template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0> size_t qHash(E e, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<std::underlying_type_t<E>>(e), seed);
}

// The address of one scan page: a scan and a page index (from 0) in that scan's PDF.
struct PageRef {
    QUuid scanID;
    qint64 pageIndex = 0;

    // "<SCAN-UUID>/<index>": the page key of a scan page in workspace view states.
    QString workspacePageKey() const;

    friend bool operator==(const PageRef&, const PageRef&) = default;
    friend bool operator<(const PageRef& a, const PageRef& b)
    {
        if (a.scanID != b.scanID)
            return a.scanID < b.scanID;
        return a.pageIndex < b.pageIndex;
    }
};

inline size_t qHash(const PageRef& p, size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.scanID, p.pageIndex);
}

ZV_DECLARE_CODEC(PageRef);

} // namespace zv
