#pragma once
// A score label or comment dragged off its page: built by the pressed page on every pointer move
// and once at the release, turned by the page stack into a floating preview and a move.
#include "Zervikon/PDF/CorrectionText.h"

#include <QPointF>
#include <QString>
#include <QUuid>

namespace zv {

struct ScanAnnotationTransferTarget {
    enum class Kind { score, markComment, scoreComment };
    Kind kind = Kind::score;
    QString question; // score, scoreComment
    QUuid mark;       // markComment

    static ScanAnnotationTransferTarget score(QString q) { return {Kind::score, std::move(q), {}}; }
    static ScanAnnotationTransferTarget markComment(QUuid id) { return {Kind::markComment, {}, id}; }
    static ScanAnnotationTransferTarget scoreComment(QString q) { return {Kind::scoreComment, std::move(q), {}}; }
};

struct ScanAnnotationTransfer {
    ScanAnnotationTransferTarget target;
    CorrectionText text;   // styled as drawn on the page
    QPointF windowOrigin;  // the pressed label's frame origin moved by the pointer's travel
    QPointF windowPointer;
    bool finished = false; // the record made at the release
};

} // namespace zv
