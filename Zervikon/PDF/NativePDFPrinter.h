#pragma once
// Sends a finished PDF to the print panel: portrait A4 for the corrected pages, landscape A3 for the
// overprint, pages scaled to fit and centred. The panel sits behind an interface tests answer.
#include <QByteArray>
#include <QList>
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
    // Shows the print panel for the printer and a document of `pageCount` pages, as a sheet on
    // `window` when there is one (returning at once), else modally; calls `done` with whether to
    // print. The pages asked for are left in the printer's page ranges and page order.
    virtual void present(const std::shared_ptr<QPrinter>& printer, QWidget* window, int pageCount,
                         std::function<void(bool)> done) = 0;
};

// The system print dialog, offering only what the print honours: the page range (and on a printer
// odd or even pages), the order, copies and collation; no selection, current page or page list.
class SystemPrintPanel : public PrintPanel {
public:
    void present(const std::shared_ptr<QPrinter>& printer, QWidget* window, int pageCount,
                 std::function<void(bool)> done) override;
};

namespace NativePDFPrinter {

// The application's shared print settings; a print job works on a copy of them.
QPrinter& sharedPrintSettings();

// Prints the PDF with the job title. Throws PDFSupportError::invalidPDF, before any panel shows,
// when the bytes are no PDF or have no page. A cancelled panel is not reported. Once the panel has
// closed, the pages asked for are drawn and written on a worker thread, behind a progress panel
// (window-modal on `window`) that shows the pages done and can cancel the job; the call does not
// wait for it. A print that fails calls `failed`, on the UI thread, with its Dutch description: a
// write that fails stops the job there; a printer's job counts only once the print service has
// accepted it. A print to a PDF file is written like the exports, whole beside the file and then
// renamed: a failure or a cancel leaves the file that was there as it was, and no part of the new
// one.
void printDocument(const QByteArray& pdf, const QString& title, bool a3, QWidget* window, PrintPanel* panel = nullptr,
                   std::function<void(const QString& description)> failed = {});

// The print jobs started and not yet finished (their progress panels are up).
int runningJobs();

// A print job that runs, as a quit or the close of its window sees it (UI thread only).
struct RunningJob {
    QString title;
    // The job's progress panel; none once the window it printed for has gone.
    QWidget* panel = nullptr;
    // Stopping: cancelled, cleaning up.
    bool stopping = false;
};
// The jobs that run for `window` (printed from it or from one of its widgets; every job for
// none), in the order they started.
QList<RunningJob> runningJobsOf(const QWidget* window = nullptr);
// Stops those jobs as their progress panels' "Annuleer" does.
void cancelJobsOf(const QWidget* window = nullptr);
// Calls `ended` on the UI thread once no job runs for `window` (for none: no job at all) and each
// that did has cleaned up, after a failure of theirs has been told; `failed` when one of them
// failed. At once when none runs.
void whenJobsOfEnded(const QWidget* window, std::function<void(bool failed)> ended);

// Gives every progress panel, as it is made, what the app adds to it (the keys its window-modal
// block keeps from the menu bar); none: nothing.
void setPanelDecorator(std::function<void(QWidget& panel)> decorator);

// Called on the worker after each page a job has drawn.
void setPageDrawnHookForTesting(std::function<void()> hook);

// The printable area of a landscape A3 sheet under the shared print settings.
QRectF a3PrintableBounds();

} // namespace NativePDFPrinter
} // namespace zv
