#include "Zervikon/PDF/NativePDFPrinter.h"

#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFPrinting.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <QPrintDialog>
#include <QPrinter>

namespace zv {

void SystemPrintPanel::present(const std::shared_ptr<QPrinter>& printer, QWidget* window, std::function<void(bool)> done)
{
    auto* dialog = new QPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (window) {
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [printer, done = std::move(done)](int result) { done(result == QDialog::Accepted); });
        dialog->open();
    } else {
        const bool accepted = dialog->exec() == QDialog::Accepted;
        done(accepted);
    }
}

namespace NativePDFPrinter {

QPrinter& sharedPrintSettings()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

void printDocument(const QByteArray& pdf, const QString& title, bool a3, QWidget* window, PrintPanel* panel)
{
    std::shared_ptr<pdf::RasterDocument> document = PDFPrinting::openForPrinting(pdf);
    const QPrinter& shared = sharedPrintSettings();
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!shared.printerName().isEmpty())
        printer->setPrinterName(shared.printerName());
    printer->setColorMode(shared.colorMode());
    printer->setDuplex(shared.duplex());
    printer->setCopyCount(shared.copyCount());
    printer->setFullPage(false);
    printer->setPageLayout(PDFPrinting::jobLayout(shared.pageLayout(), a3));
    printer->setDocName(title);

    SystemPrintPanel system;
    (panel ? panel : &system)->present(printer, window, [printer, document](bool print) {
        if (!print)
            return;
        try {
            PDFPrinting::printPages(*document, *printer);
        } catch (const std::exception&) {
            // The panel has closed; there is nobody left to tell.
        }
    });
}

QRectF a3PrintableBounds() { return PDFSupport::a3PrintableBounds(sharedPrintSettings().pageLayout()); }

} // namespace NativePDFPrinter
} // namespace zv
