#pragma once
#include "Zervikon/Model/Records.h"

#include <QList>

namespace zv {

// A question's region on a pupil's pages: its parts in order. Derived, never stored.
struct ScanQuestionRange {
    QList<ScanFragment> parts;
    bool proposed = false; // proposed from recognised markers rather than linked by the teacher

    // The pages on which the range has parts, in order.
    QList<PageRef> fragmentPages() const
    {
        QList<PageRef> pages;
        for (const ScanFragment& part : parts)
            if (!pages.contains(part.page))
                pages.append(part.page);
        return pages;
    }
    friend bool operator==(const ScanQuestionRange&, const ScanQuestionRange&) = default;
};

} // namespace zv
