#pragma once
// The print panel answered as the teacher answers it for "Naar bestand afdrukken (PDF)": the file
// chosen, then Print; the project windows use it in place of the system's panel while it lives.
// For widget tests only (header-only: the support library has no widgets).
#include "Zervikon/PDF/NativePDFPrinter.h"
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"

#include <QPrinter>

namespace zv::test {

struct PrintToFilePanel final : PrintPanel {
    PrintToFilePanel() { WidgetWorkflowPresenter::setPrintPanelForTesting(this); }
    ~PrintToFilePanel() override { WidgetWorkflowPresenter::setPrintPanelForTesting(nullptr); }
    QString path;
    int shown = 0;
    void present(const std::shared_ptr<QPrinter>& printer, QWidget*, std::function<void(bool)> done) override
    {
        ++shown;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        done(true);
    }
};

} // namespace zv::test
