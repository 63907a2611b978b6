#include "Zervikon/PDF/NativePDFPrinter.h"

#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFPrinting.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Platform/Files/AtomicFile.h"

#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <cerrno>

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

namespace {

// The PDF writer's output into an atomic writer: the first failure is kept, and every write after
// it fails, so that nothing past a gap reaches the file.
class AtomicWriterDevice final : public QIODevice {
public:
    explicit AtomicWriterDevice(files::AtomicWriter& writer) : writer_(writer) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    // The errno of the first failed write; 0 while none failed.
    int failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 n) override
    {
        if (failure_)
            return -1;
        try {
            writer_.write(data, n);
        } catch (const files::FileError& e) {
            failure_ = e.code() ? e.code() : EIO;
            return -1;
        }
        return n;
    }

private:
    files::AtomicWriter& writer_;
    int failure_ = 0;
};

// Prints into the PDF file at `path` with the printer's page, resolution and names. Throws
// files::FileError and PDFSupportError.
void printToFile(const pdf::RasterDocument& document, const QPrinter& printer, const QString& path)
{
    files::AtomicWriter writer(path);
    AtomicWriterDevice device(writer);
    {
        QPdfWriter out(&device);
        out.setPdfVersion(printer.pdfVersion());
        out.setResolution(printer.resolution());
        out.setPageLayout(printer.pageLayout());
        out.setTitle(printer.docName());
        out.setCreator(printer.creator());
        // A PDF writer has no colour mode of its own: a grey print is drawn in grey values.
        PDFPrinting::printPages(document, out, {}, printer.colorMode() == QPrinter::GrayScale);
    }
    if (device.failure())
        throw files::FileError("cannot print to " + path.toStdString(), device.failure());
    writer.commit();
}

} // namespace

namespace NativePDFPrinter {

QPrinter& sharedPrintSettings()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

void printDocument(const QByteArray& pdf, const QString& title, bool a3, QWidget* window, PrintPanel* panel,
                   std::function<void(const QString&)> failed)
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
    (panel ? panel : &system)->present(printer, window, [printer, document, failed = std::move(failed)](bool print) {
        if (!print)
            return;
        const QString file = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
        QString failure;
        try {
            if (file.isEmpty())
                PDFPrinting::printPages(*document, *printer);
            else
                printToFile(*document, *printer, file);
        } catch (const files::FileError& e) {
            failure = files::writeFailureDescription(file, e.code());
        } catch (const PDFSupportError& e) {
            failure = e.description();
        } catch (const std::exception&) {
            failure = PDFSupportError::exportUnavailable().description();
        }
        if (!failure.isEmpty() && failed)
            failed(failure);
    });
}

QRectF a3PrintableBounds() { return PDFSupport::a3PrintableBounds(sharedPrintSettings().pageLayout()); }

} // namespace NativePDFPrinter
} // namespace zv
