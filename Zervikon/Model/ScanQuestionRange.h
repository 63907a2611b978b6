#pragma once
// Placeholder until the question-region model is built: only the fields the page-set code reads.
#include "Zervikon/Model/Records.h"

#include <QList>
#include <QMap>
#include <QRectF>

namespace zv {

// A question's region on a student's scan pages (never stored).
struct ScanQuestionRange {
    QList<ScanFragment> parts;
    QMap<PageRef, QRectF> regions;
    bool proposed = false;

    // The pages on which the range has parts, in part order.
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
