#pragma once
// Sends a finished PDF to the print panel: portrait A4 for the corrected pages, landscape A3 for the
// overprint, pages scaled to fit and centred. The panel sits behind an interface tests answer.
#include <QByteArray>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace zv {

class PrintPanel {
public:
    virtual ~PrintPanel() = default;
    // Shows the print panel for the printer, as a sheet on `window` when there is one (returning at
    // once), else modally; calls `done` with whether to print.
    virtual void present(const std::shared_ptr<QPrinter>& printer, QWidget* window, std::function<void(bool)> done) = 0;
};

// The system print dialog.
class SystemPrintPanel : public PrintPanel {
public:
    void present(const std::shared_ptr<QPrinter>& printer, QWidget* window, std::function<void(bool)> done) override;
};

namespace NativePDFPrinter {

// The application's shared print settings; a print job works on a copy of them.
QPrinter& sharedPrintSettings();

// Prints the PDF with the job title. Throws PDFSupportError::invalidPDF, before any panel shows,
// when the bytes are no PDF or have no page. A cancelled panel is not reported; a print that fails
// after the panel closed calls `failed` with its Dutch description. A print to a PDF file is
// written like the exports, whole beside the file and then renamed: a failure leaves the file that
// was there as it was, and no part of the new one.
void printDocument(const QByteArray& pdf, const QString& title, bool a3, QWidget* window, PrintPanel* panel = nullptr,
                   std::function<void(const QString& description)> failed = {});

// The printable area of a landscape A3 sheet under the shared print settings.
QRectF a3PrintableBounds();

} // namespace NativePDFPrinter
} // namespace zv
