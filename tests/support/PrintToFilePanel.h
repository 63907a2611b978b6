#pragma once
// The print panel answered as the teacher answers it for "Naar bestand afdrukken (PDF)": the file
// chosen, then Print; or, with a printer name, that printer of the print service. `choose` sets
// the panel's other choices (pages, order, copies) on the printer as the panel leaves them there.
// The project windows use it in place of the system's panel while it lives.
// For widget tests only (header-only: the support library has no widgets).
#include "Zervikon/PDF/NativePDFPrinter.h"
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"

#include <QPrinter>

namespace zv::test {

struct PrintToFilePanel final : PrintPanel {
    PrintToFilePanel() { WidgetWorkflowPresenter::setPrintPanelForTesting(this); }
    ~PrintToFilePanel() override { WidgetWorkflowPresenter::setPrintPanelForTesting(nullptr); }
    QString path;
    QString printerName;
    std::function<void(QPrinter&)> choose;
    int shown = 0;
    int pageCount = 0; // of the document last shown
    void present(const std::shared_ptr<QPrinter>& printer, QWidget*, int pages, std::function<void(bool)> done) override
    {
        ++shown;
        pageCount = pages;
        if (printerName.isEmpty()) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(path);
        } else {
            printer->setOutputFormat(QPrinter::NativeFormat);
            printer->setPrinterName(printerName);
        }
        if (choose)
            choose(*printer);
        done(true);
    }
};

} // namespace zv::test
