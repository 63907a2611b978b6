#pragma once
// A score or comment dragged from one scan page onto another: the floating preview where it
// would land on the page under the pointer, and at the release its move to that page through the
// canvas's callbacks (a comment keeps its layout's place at the drag's origin).
#include "Zervikon/Canvas/ScanAnnotationTransfer.h"
#include "Zervikon/ScanCanvas/ScanCanvas.h"

namespace zv {

class ScanScrollView;
struct PaperViewCallbacks;

class ScanPageTransfers {
public:
    ScanPageTransfers(ScanScrollView& view, const ScanCanvasCallbacks& callbacks) : view_(view), callbacks_(callbacks)
    {
    }

    // A drag from the paper of `from`; true when handled (a preview over another page, or the move).
    bool transfer(const ScanAnnotationTransfer& transfer, const PageRef& from);
    void wire(PaperViewCallbacks& callbacks, const PageRef& page);

private:
    ScanScrollView& view_;
    const ScanCanvasCallbacks& callbacks_;
};

} // namespace zv
