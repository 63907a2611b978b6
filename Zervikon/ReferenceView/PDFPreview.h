#pragma once
// A reference PDF pane: one view and the coordinator that remembers what it applied last. Each
// `apply` hands the new inputs to the view, which reloads only for new document bytes and
// refocuses or refits only for a new place, navigation or request.
#include "Zervikon/ReferenceView/ReferenceViewInputs.h"

#include <QWidget>

namespace zv {

class ReferencePDFView;
class ScanPreviewRenderer;
class Scheduler;

class PDFPreview : public QWidget {
public:
    // Requests in `initial` count as served; `apply(initial)` shows it.
    explicit PDFPreview(const PDFPreviewInputs& initial, ScanPreviewRenderer* renderer = nullptr,
                        Scheduler* scheduler = nullptr, QWidget* parent = nullptr);
    // Commits an edited comment and ends a placement in progress.
    ~PDFPreview() override;

    void apply(const PDFPreviewInputs& inputs);
    ReferencePDFView& view() const { return *view_; }
    const PDFPreviewCoordinator& coordinator() const { return coordinator_; }

private:
    ReferencePDFView* view_;
    PDFPreviewCoordinator coordinator_;
};

} // namespace zv
