#include "Zervikon/PDF/NativePDFPrinter.h"

#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFPrinting.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Platform/Document/FilePanel.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Print/PrintJob.h"
#include "Platform/Tasks/Cancellation.h"
#include "Platform/Tasks/WorkPool.h"
#include "Platform/Text/ShownText.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace zv {

namespace {

// The property under which Qt keeps a CUPS printer's job options (name, value, name, value, ...).
constexpr auto cupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QStringList cupsOptionsOf(QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.printEngine())
        return {};
    return printer.printEngine()->property(cupsOptionsProperty).toStringList();
}

// The options without those named.
QStringList withoutOptions(const QStringList& options, const QStringList& names)
{
    QStringList kept;
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        if (!names.contains(options[i]))
            kept << options[i] << options[i + 1];
    return kept;
}

// What the system panel chose beyond what it leaves on the printer, until the job is made.
struct PanelChoice {
    QString printer; // the printer chosen in the panel
    QString nothing; // why the pages chosen hold none to print, when they hold none
};
QHash<const QPrinter*, PanelChoice>& panelChoices()
{
    static QHash<const QPrinter*, PanelChoice> choices;
    return choices;
}

// Why odd or even pages of `first` to `last` hold none, for the printer.
QString noPagesOfParity(const QString& printer, int first, int last, bool odd)
{
    const QString kind = odd ? QStringLiteral("oneven") : QStringLiteral("even");
    const QString pages = first == last ? QStringLiteral("pagina %1 is geen %2 pagina").arg(first).arg(kind)
                                        : QStringLiteral("de pagina’s %1 tot %2 bevatten geen %3 pagina")
                                              .arg(first)
                                              .arg(last)
                                              .arg(kind);
    return QStringLiteral("Er is niets naar de printer “%1” gestuurd: %2. Kies in het afdrukvenster een groter "
                          "bereik, of alle pagina’s in plaats van alleen de %3.")
        .arg(printer, pages, odd ? QStringLiteral("oneven") : QStringLiteral("even"));
}

// Takes odd or even pages, which on a printer Qt leaves to the print service (that would apply them
// to the pages already chosen here, numbered anew), into the printer's page ranges, and takes page
// choices out of the job's service options. A range typed from a higher page to a lower one (Qt
// keeps only its first page) is the range between them.
void adoptPageChoice(const QPrintDialog& dialog, QPrinter& printer, int pageCount, PanelChoice& choice)
{
    QPageRanges ranges = printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    const auto* range = dialog.findChild<QRadioButton*>(QStringLiteral("printRange"));
    const auto* from = dialog.findChild<QSpinBox*>(QStringLiteral("from"));
    const auto* to = dialog.findChild<QSpinBox*>(QStringLiteral("to"));
    if (range && range->isChecked() && from && to && to->value() < from->value()) {
        ranges = QPageRanges();
        ranges.addRange(to->value(), from->value());
    }
    const auto* pageSet = dialog.findChild<QComboBox*>(QStringLiteral("pageSetCombo"));
    const int parity = pageSet && pageSet->isEnabled() ? pageSet->currentIndex() : 0; // 1: odd, 2: even
    if (parity == 1 || parity == 2) {
        QPageRanges kept;
        for (int number = 1; number <= pageCount; ++number)
            if ((ranges.isEmpty() || ranges.contains(number)) && (number % 2 == 1) == (parity == 1))
                kept.addPage(number);
        if (kept.isEmpty()) {
            const int first = ranges.isEmpty() ? 1 : std::max(1, ranges.firstPage());
            const int last = ranges.isEmpty() ? pageCount : std::min(pageCount, ranges.lastPage());
            if (first <= last)
                choice.nothing = noPagesOfParity(choice.printer, first, last, parity == 1);
            kept.addPage(pageCount + 1); // none of the document's pages: the print says so
        }
        ranges = kept;
    }
    if (!ranges.isEmpty()) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setPageRanges(ranges);
    }
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.printEngine()) {
        const QStringList options = cupsOptionsOf(printer);
        printer.printEngine()->setProperty(cupsOptionsProperty,
                                           withoutOptions(options, {QStringLiteral("page-ranges"), QStringLiteral("page-set")}));
    }
}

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

// One print job as the worker needs it, taken from the printer once the panel has closed.
struct PrintJob {
    std::shared_ptr<pdf::RasterDocument> document;
    QList<int> sequence;
    QPageLayout layout;
    int resolution = 1200;
    QPagedPaintDevice::PdfVersion pdfVersion = QPagedPaintDevice::PdfVersion_1_4;
    QString title;
    QString creator;
    bool grayscale = false;
    QString file;    // a print to a PDF file
    QString printer; // else the print service's queue
    QList<print::JobOption> options;
};

void setUp(QPdfWriter& out, const PrintJob& job)
{
    out.setPdfVersion(job.pdfVersion);
    out.setResolution(job.resolution);
    out.setPageLayout(job.layout);
    out.setTitle(job.title);
    out.setCreator(job.creator);
}

// Writes the job into its PDF file; stops at the first write that fails. Throws files::FileError,
// CancellationError and PDFSupportError.
void printToFile(const PrintJob& job, std::stop_token stop, const std::function<void(int)>& pageDone)
{
    files::AtomicWriter writer(job.file);
    AtomicWriterDevice device(writer);
    {
        QPdfWriter out(&device);
        setUp(out, job);
        // A PDF writer has no colour mode of its own: a grey print is drawn in grey values.
        PDFPrinting::printPages(*job.document, out, job.sequence, stop, job.grayscale,
                                {[&] { return device.failure() != 0; }, pageDone});
    }
    if (device.failure())
        throw files::FileError("cannot print to " + job.file.toStdString(), device.failure());
    writer.commit();
}

QString printerFailureDescription(const print::JobOutcome& outcome, const QString& printer)
{
    QString text;
    switch (outcome.failure) {
    case print::JobFailure::none:
    case print::JobFailure::cancelled:
        return {};
    case print::JobFailure::noPrinter:
        text = QStringLiteral("De printer “%1” is niet gevonden. Kies in het afdrukvenster een andere printer.");
        break;
    case print::JobFailure::notAccepting:
        text = QStringLiteral("De printer “%1” neemt geen afdrukopdrachten aan. Zet de printer in de "
                              "printerinstellingen weer open voor opdrachten, of kies een andere printer.");
        break;
    case print::JobFailure::stopped:
        text = QStringLiteral("De printer “%1” is gestopt en drukt niets af. Start de printer weer in de "
                              "printerinstellingen, of kies een andere printer.");
        break;
    case print::JobFailure::unreachable:
        text = QStringLiteral("De printer “%1” kreeg de opdracht niet: de afdrukservice van het systeem "
                              "antwoordt niet. Controleer of de afdrukservice (CUPS) draait en probeer het opnieuw.");
        break;
    case print::JobFailure::tooLarge:
        text = QStringLiteral("De afdrukopdracht is te groot voor de afdrukservice van de printer “%1”. Druk "
                              "minder pagina’s tegelijk af, of vraag de beheerder de afdrukservice grotere "
                              "opdrachten te laten aannemen.");
        break;
    case print::JobFailure::other:
        text = QStringLiteral("De printer “%1” heeft de afdrukopdracht niet aangenomen. Controleer de "
                              "printer en probeer het opnieuw.");
        break;
    }
    text = text.arg(text::shownName(printer));
    // Only a failure this code has no words for of its own carries the service's.
    if (outcome.failure == print::JobFailure::other && !outcome.systemText.isEmpty())
        text += QStringLiteral(" (Systeemmelding: %1)").arg(outcome.systemText);
    return text;
}

// Draws the job into a PDF and hands it to the print service. Returns the Dutch description of a
// failure, empty on success; throws CancellationError and PDFSupportError.
QString printToPrinter(const PrintJob& job, std::stop_token stop, const std::function<void(int)>& pageDone,
                       const std::function<void()>& sending)
{
    // A queue that takes nothing is told before any page is drawn.
    if (const print::JobOutcome state = print::checkQueue(job.printer, stop); state.failure != print::JobFailure::none) {
        if (state.failure == print::JobFailure::cancelled)
            throw CancellationError();
        return printerFailureDescription(state, job.printer);
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter out(&buffer);
        setUp(out, job);
        PDFPrinting::printPages(*job.document, out, job.sequence, stop, job.grayscale, {{}, pageDone});
    }
    throwIfCancelled(stop);
    sending();
    const print::JobOutcome outcome = print::submitPdf(job.printer, job.title, bytes, job.options, stop);
    if (outcome.failure == print::JobFailure::cancelled)
        throw CancellationError();
    return printerFailureDescription(outcome, job.printer);
}

// The service options of a job to a printer: the panel's own, with the paper, sides and copies.
QList<print::JobOption> printerOptions(QPrinter& printer)
{
    QList<print::JobOption> options;
    const auto add = [&options](const QByteArray& name, const QByteArray& value) {
        options.append(print::JobOption{name, value});
    };
    const QStringList panel = cupsOptionsOf(printer);
    bool paper = false;
    for (qsizetype i = 0; i + 1 < panel.size(); i += 2) {
        add(panel[i].toUtf8(), panel[i + 1].toUtf8());
        paper = paper || panel[i] == QLatin1String("media") || panel[i] == QLatin1String("PageSize");
    }
    if (!paper)
        add("media", printer.pageLayout().pageSize().key().toUtf8());
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        add("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        add("sides", printer.pageLayout().orientation() == QPageLayout::Landscape ? "two-sided-short-edge"
                                                                                   : "two-sided-long-edge");
        break;
    case QPrinter::DuplexLongSide:
        add("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        add("sides", "two-sided-short-edge");
        break;
    }
    if (printer.copyCount() > 1) {
        add("copies", QByteArray::number(printer.copyCount()));
        add("collate", printer.collateCopies() ? "true" : "false");
    }
    return options;
}

std::atomic<int> jobsRunning{0};

std::mutex pageDrawnMutex;
std::function<void()> pageDrawnHook;

// The progress panel of a running print: the pages done and a cancel button. It stays up until
// the worker has finished, also after a cancel, so that nothing of the job outlives it.
class PrintProgressPanel final : public QDialog {
public:
    PrintProgressPanel(QWidget* window, const QString& title, int pages, std::function<void()> cancel)
        : QDialog(window), pages_(pages), cancel_(std::move(cancel))
    {
        setObjectName(QStringLiteral("printProgressPanel"));
        setWindowTitle(QStringLiteral("Afdrukken"));
        setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        setAttribute(Qt::WA_DeleteOnClose);
        auto* heading = new QLabel(title.isEmpty() ? QStringLiteral("Het document wordt afgedrukt.")
                                                   : QStringLiteral("“%1” wordt afgedrukt.").arg(text::shownName(title)),
                                   this);
        heading->setTextFormat(Qt::PlainText);
        heading->setWordWrap(true);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, std::max(1, pages));
        bar_->setValue(0);
        bar_->setTextVisible(false);
        count_ = new QLabel(this);
        count_->setTextFormat(Qt::PlainText);
        count_->setObjectName(QStringLiteral("printProgressCount"));
        auto* buttons = new QDialogButtonBox(this);
        cancelButton_ = buttons->addButton(QStringLiteral("Annuleer"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::rejected, this, &PrintProgressPanel::reject);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(10);
        layout->addWidget(heading);
        layout->addWidget(bar_);
        layout->addWidget(count_);
        layout->addWidget(buttons);
        setMinimumWidth(380);
        setPagesDone(0);
    }
    // A window that closes takes its print with it.
    ~PrintProgressPanel() override
    {
        if (!finished_ && !stopping_)
            cancel_();
    }

    void setPagesDone(int done)
    {
        if (stopping_)
            return;
        bar_->setValue(done);
        count_->setText(QStringLiteral("%1 van %2 pagina’s klaar").arg(done).arg(pages_));
    }
    void setSending(const QString& printer)
    {
        if (!stopping_)
            count_->setText(QStringLiteral("Naar de printer “%1” sturen…").arg(text::shownName(printer)));
    }
    void finish()
    {
        finished_ = true;
        close();
    }
    void reject() override
    {
        if (finished_) {
            QDialog::reject();
            return;
        }
        if (stopping_)
            return;
        stopping_ = true;
        cancelButton_->setEnabled(false);
        count_->setText(QStringLiteral("Het afdrukken wordt gestopt…"));
        cancel_();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (finished_)
            return QDialog::closeEvent(event);
        event->ignore();
        reject();
    }

private:
    int pages_;
    std::function<void()> cancel_;
    QProgressBar* bar_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool stopping_ = false;
    bool finished_ = false;
};

// The jobs that run, and who waits for some of them to end; UI thread only.
struct JobEntry {
    quint64 id = 0;
    QPointer<QWidget> window;
    QPointer<PrintProgressPanel> panel;
    QString title;
    std::shared_ptr<std::stop_source> stop;
};
struct JobWaiter {
    bool everyJob = false;
    QPointer<QWidget> window;
    bool failed = false;
    std::function<void(bool)> ended;
};

QList<JobEntry>& jobEntries()
{
    static QList<JobEntry> entries;
    return entries;
}

QList<std::shared_ptr<JobWaiter>>& jobWaiters()
{
    static QList<std::shared_ptr<JobWaiter>> waiters;
    return waiters;
}

// Whether the job was started from `window` or one of its widgets (every job for none).
bool printsFor(const JobEntry& job, const QWidget* window)
{
    return !window || (job.window && (job.window == window || window->isAncestorOf(job.window)));
}

bool waitsFor(const JobWaiter& waiter, const JobEntry& job)
{
    return waiter.everyJob || (waiter.window && printsFor(job, waiter.window));
}

// The job has ended and cleaned up: the waiters that no other job holds hear of it.
void jobEnded(quint64 id, bool failed)
{
    QList<JobEntry>& entries = jobEntries();
    const auto at = std::find_if(entries.begin(), entries.end(), [id](const JobEntry& e) { return e.id == id; });
    if (at == entries.end())
        return;
    const JobEntry job = *at;
    entries.erase(at);
    QList<std::shared_ptr<JobWaiter>> done;
    for (const std::shared_ptr<JobWaiter>& waiter : std::as_const(jobWaiters())) {
        if (waitsFor(*waiter, job))
            waiter->failed = waiter->failed || failed;
        if (std::none_of(entries.cbegin(), entries.cend(), [&](const JobEntry& e) { return waitsFor(*waiter, e); }))
            done.append(waiter);
    }
    jobWaiters().removeIf([&done](const std::shared_ptr<JobWaiter>& w) { return done.contains(w); });
    for (const std::shared_ptr<JobWaiter>& waiter : done)
        if (waiter->ended)
            waiter->ended(waiter->failed);
}

quint64 lastJobID = 0;

std::function<void(QWidget&)>& panelDecorator()
{
    static std::function<void(QWidget&)> decorator;
    return decorator;
}

// Runs the job on a worker thread behind its progress panel; `failed` hears of a failure.
void startJob(QWidget* window, std::shared_ptr<PrintJob> job, std::function<void(const QString&)> failed)
{
    auto stop = std::make_shared<std::stop_source>();
    QPointer<PrintProgressPanel> panel =
        new PrintProgressPanel(window, job->title, int(job->sequence.size()), [stop] { stop->request_stop(); });
    if (panelDecorator())
        panelDecorator()(*panel);
    panel->show();
    const quint64 id = ++lastJobID;
    jobEntries().append(JobEntry{id, window, panel, job->title, stop});
    // The worker's reports go through an object of the UI thread that only the last report deletes.
    auto* relay = new QObject;
    ++jobsRunning;
    WorkPool::shared().start([job, stop, panel, relay, id, failed = std::move(failed)] {
        const auto pageDone = [relay, panel](int done) {
            {
                std::lock_guard lock(pageDrawnMutex);
                if (pageDrawnHook)
                    pageDrawnHook();
            }
            QMetaObject::invokeMethod(relay, [panel, done] {
                if (panel)
                    panel->setPagesDone(done);
            }, Qt::QueuedConnection);
        };
        QString failure;
        try {
            if (!job->file.isEmpty()) {
                printToFile(*job, stop->get_token(), pageDone);
            } else {
                failure = printToPrinter(*job, stop->get_token(), pageDone, [relay, panel, name = job->printer] {
                    QMetaObject::invokeMethod(relay, [panel, name] {
                        if (panel)
                            panel->setSending(name);
                    }, Qt::QueuedConnection);
                });
            }
        } catch (const CancellationError&) {
        } catch (const files::FileError& e) {
            failure = files::writeFailureDescription(job->file, e.code());
        } catch (const PDFSupportError& e) {
            failure = e.description();
        } catch (const std::exception&) {
            failure = PDFSupportError::exportUnavailable().description();
        }
        QMetaObject::invokeMethod(relay, [relay, panel, failure, failed, id] {
            --jobsRunning;
            if (panel)
                panel->finish();
            if (!failure.isEmpty() && failed)
                failed(failure);
            jobEnded(id, !failure.isEmpty());
            relay->deleteLater();
        }, Qt::QueuedConnection);
    });
}

// Whether the print service answers, asked on a thread of its own while the UI thread's loop runs
// on (without the user's input) for at most about a second.
bool printServiceAnswers()
{
    constexpr int waitMs = 800;
    auto answer = std::make_shared<std::atomic<int>>(-1);
    std::thread([answer] { answer->store(print::serviceAnswers(waitMs) ? 1 : 0); }).detach();
    QEventLoop loop;
    QElapsedTimer since;
    since.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (answer->load() >= 0 || since.elapsed() > waitMs + 300)
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answer->load() == 1;
}

// The system's print dialog, whose own requests to the print service run on the UI thread (a
// printer chosen, its properties, "Afdrukken"): before a click, key or wheel reaches it, it first
// asks on a worker whether the service answers, and from the first time it does not, the dialog's
// requests go nowhere instead of waiting on it; the job then finds the service as it is.
class ServiceBoundPrintDialog final : public QPrintDialog {
public:
    ServiceBoundPrintDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent)
    {
        qApp->installEventFilter(this);
    }
    QString chosenPrinter; // the printer chosen, as the dialog's list names it; empty for a file

    void accept() override
    {
        const QPointer<ServiceBoundPrintDialog> self(this);
        if (!lookAtService() || !self || !isVisible())
            return; // closed meanwhile
        // The list ends in the file; Qt keeps the printer it had when the new one does not answer.
        if (const auto* printers = findChild<QComboBox*>(QStringLiteral("printers")))
            chosenPrinter = printers->currentIndex() < printers->count() - 1 ? printers->currentText() : QString();
        QPrintDialog::accept();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            for (QObject* o = watched; o; o = o->parent())
                if (o == this) {
                    lookAtService();
                    break;
                }
            break;
        default:
            break;
        }
        return QPrintDialog::eventFilter(watched, event);
    }

private:
    // False while an earlier look is still waiting.
    bool lookAtService()
    {
        if (checking_)
            return false;
        if (serviceGone_)
            return true;
        checking_ = true;
        const QPointer<ServiceBoundPrintDialog> self(this);
        const bool answering = printServiceAnswers();
        if (!self)
            return false;
        checking_ = false;
        if (!answering) {
            serviceGone_ = true;
            print::useServiceOnThisThread(false);
        }
        return true;
    }
    bool checking_ = false;
    bool serviceGone_ = false;
};

} // namespace

void SystemPrintPanel::present(const std::shared_ptr<QPrinter>& printer, QWidget* window, int pageCount,
                               std::function<void(bool)> done)
{
    auto* dialog = new ServiceBoundPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                       QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    dialog->setMinMax(1, std::max(1, pageCount));
    // Its question about a file that exists names the file as text, and its "…" chooses the file
    // through the app's own save panel, which takes a typed name as it is.
    auto* fileField = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    askPlainlyOver(dialog, [fileField] { return fileField ? fileField->text() : QString(); });
    if (auto* browse = dialog->findChild<QAbstractButton*>(QStringLiteral("fileBrowser")); browse && fileField)
        browseWithFilePanel(browse, fileField, QStringLiteral("Afdrukken naar bestand"), QStringLiteral("pdf"));
    // Qt 6.4's own check refuses the page lists typed into the panel ("3-4" too), so that list is
    // not offered; the range from one page to another is.
    for (const char* name : {"pagesRadioButton", "pagesLineEdit"})
        if (auto* widget = dialog->findChild<QWidget*>(QLatin1String(name)))
            widget->hide();
    const auto finished = [dialog, printer, pageCount, done = std::move(done)](int result) {
        const bool accepted = result == QDialog::Accepted;
        if (accepted) {
            PanelChoice choice;
            choice.printer = dialog->chosenPrinter;
            adoptPageChoice(*dialog, *printer, pageCount, choice);
            panelChoices().insert(printer.get(), choice);
        }
        done(accepted);
    };
    QObject::connect(dialog, &QDialog::finished, dialog, finished);
    if (window)
        dialog->open();
    else
        dialog->exec();
}

namespace NativePDFPrinter {

// The shared settings, made on first use; the printer asks the print service on this thread, so
// unless the caller has just looked (`checked`) whether it answers, that is looked at first (on this
// thread, at most about a second, once).
QPrinter& sharedPrinter(bool checked)
{
    static QPrinter printer = [checked] {
        if (!checked)
            print::useServiceOnThisThread(print::serviceAnswers(400));
        return QPrinter(QPrinter::HighResolution);
    }();
    return printer;
}

QPrinter& sharedPrintSettings() { return sharedPrinter(false); }

int runningJobs() { return jobsRunning.load(); }

QList<RunningJob> runningJobsOf(const QWidget* window)
{
    QList<RunningJob> out;
    for (const JobEntry& job : std::as_const(jobEntries()))
        if (printsFor(job, window))
            out.append(RunningJob{job.title, job.panel.data(), job.stop->stop_requested()});
    return out;
}

void cancelJobsOf(const QWidget* window)
{
    const QList<JobEntry> entries = jobEntries();
    for (const JobEntry& job : entries) {
        if (!printsFor(job, window))
            continue;
        if (job.panel)
            job.panel->reject();
        else
            job.stop->request_stop();
    }
}

void setPanelDecorator(std::function<void(QWidget& panel)> decorator) { panelDecorator() = std::move(decorator); }

void whenJobsOfEnded(const QWidget* window, std::function<void(bool failed)> ended)
{
    auto waiter = std::make_shared<JobWaiter>();
    waiter->everyJob = !window;
    waiter->window = const_cast<QWidget*>(window);
    waiter->ended = std::move(ended);
    const QList<JobEntry>& entries = jobEntries();
    if (std::none_of(entries.cbegin(), entries.cend(), [&](const JobEntry& e) { return waitsFor(*waiter, e); })) {
        if (waiter->ended)
            waiter->ended(false);
        return;
    }
    jobWaiters().append(std::move(waiter));
}

void setPageDrawnHookForTesting(std::function<void()> hook)
{
    std::lock_guard lock(pageDrawnMutex);
    pageDrawnHook = std::move(hook);
}

void printDocument(const QByteArray& pdf, const QString& title, bool a3, QWidget* window, PrintPanel* panel,
                   std::function<void(const QString&)> failed)
{
    std::shared_ptr<pdf::RasterDocument> document = PDFPrinting::openForPrinting(pdf);
    // The printer below and the panel ask the print service on this thread: only when it answers.
    QPointer<QWidget> owner = window;
    print::useServiceOnThisThread(printServiceAnswers());
    if (window && !owner)
        return; // the window closed meanwhile
    const QPrinter& shared = sharedPrinter(true);
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!shared.printerName().isEmpty())
        printer->setPrinterName(shared.printerName());
    printer->setColorMode(shared.colorMode());
    printer->setDuplex(shared.duplex());
    printer->setCopyCount(shared.copyCount());
    printer->setFullPage(false);
    printer->setPageLayout(PDFPrinting::jobLayout(shared.pageLayout(), a3));
    printer->setDocName(title);

    const int pageCount = document->pageCount();
    SystemPrintPanel system;
    (panel ? panel : &system)
        ->present(printer, window, pageCount, [printer, document, owner, hadWindow = window != nullptr,
                                               failed = std::move(failed)](bool print) {
            const PanelChoice choice = panelChoices().take(printer.get());
            if (!print || (hadWindow && !owner))
                return;
            auto job = std::make_shared<PrintJob>();
            job->document = document;
            PDFPrinting::PrintRequest request;
            if (printer->printRange() == QPrinter::PageRange)
                request.ranges = printer->pageRanges();
            request.lastPageFirst = printer->pageOrder() == QPrinter::LastPageFirst;
            request.copies = printer->copyCount();
            request.collate = printer->collateCopies();
            // The system panel's own choice of printer or file counts, whatever Qt kept of it.
            const bool toFile = choice.printer.isEmpty() && printer->outputFormat() == QPrinter::PdfFormat;
            // A file gets every copy; a printer's copies are the print service's.
            job->sequence = PDFPrinting::printSequence(document->pageCount(), request, toFile);
            job->layout = printer->pageLayout();
            job->resolution = printer->resolution();
            job->pdfVersion = printer->pdfVersion();
            job->title = printer->docName();
            job->creator = printer->creator();
            job->grayscale = printer->colorMode() == QPrinter::GrayScale;
            if (toFile) {
                job->file = printer->outputFileName();
            } else {
                job->printer = choice.printer.isEmpty() ? printer->printerName() : choice.printer;
                job->options = printerOptions(*printer);
            }
            if (toFile && job->file.isEmpty()) {
                if (failed)
                    failed(PDFSupportError::exportUnavailable().description());
                return;
            }
            if (job->sequence.isEmpty()) {
                if (failed && !choice.nothing.isEmpty())
                    failed(choice.nothing);
                else if (failed)
                    failed(QStringLiteral("Er is niets afgedrukt: de gekozen pagina’s staan niet in dit document. "
                                          "Kies in het afdrukvenster pagina’s van 1 tot %1.")
                               .arg(document->pageCount()));
                return;
            }
            startJob(owner, std::move(job), failed);
        });
}

QRectF a3PrintableBounds() { return PDFSupport::a3PrintableBounds(sharedPrintSettings().pageLayout()); }

} // namespace NativePDFPrinter
} // namespace zv
