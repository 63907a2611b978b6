#include "Zervikon/ReferenceView/PDFPreview.h"

#include "Zervikon/ReferenceView/ReferencePDFView.h"

#include <QVBoxLayout>

namespace zv {

PDFPreview::PDFPreview(const PDFPreviewInputs& initial, ScanPreviewRenderer* renderer, Scheduler* scheduler,
                       QWidget* parent)
    : QWidget(parent), view_(new ReferencePDFView(renderer, scheduler, this)), coordinator_(initial)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_);
}

PDFPreview::~PDFPreview() { PDFPreviewCoordinator::dismantle(*view_); }

void PDFPreview::apply(const PDFPreviewInputs& inputs) { coordinator_.update(inputs, *view_); }

} // namespace zv
