/*
 * Reads one file into memory under a byte cap and supplies the texts for import errors. read
 * checks the path first, opens it, checks the opened descriptor again and then fills a growing
 * buffer; each refusal is thrown as ProjectImportError or ImportFileError.
 * workflowErrorDescription later turns such an exception into the text to show.
 */
#include "Zervikon/Workflow/ProjectImportFile.h"

#include "Platform/Files/AtomicFile.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

QString ProjectImportError::description() const
{
    switch (case_) {
    case Case::notPDF: return QStringLiteral("Sleep een lokaal PDF-bestand naar dit onderdeel.");
    case Case::requiresSinglePDF: return QStringLiteral("Sleep één PDF-bestand naar dit onderdeel.");
    case Case::recognitionBusy: return QStringLiteral("Wacht tot de herkenning klaar is voordat je bestanden importeert.");
    }
    // Reached only for a value outside the enum.
    return {};
}

// The text was built in the constructor, so nothing is allocated here and noexcept holds; what_ is
// declared after the members that description() reads.
const char* ProjectImportError::what() const noexcept { return what_.c_str(); }

QString ImportFileError::description() const
{
    switch (case_) {
    case Case::tooLarge: return QStringLiteral("Het bestand is te groot om te importeren.");
    case Case::notRegular: return QStringLiteral("Het bestand kan niet worden gelezen, omdat het geen gewoon bestand is.");
    case Case::unreadable:
        return systemText_.isEmpty() ? QStringLiteral("Het bestand kan niet worden gelezen.")
                                     : QStringLiteral("Het bestand kan niet worden gelezen (%1).").arg(systemText_);
    case Case::unknown: return QStringLiteral("Het bestand kan niet worden gelezen.");
    }
    return {};
}

const char* ImportFileError::what() const noexcept { return what_.c_str(); }

namespace {

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool isPDFByTypeOrExtension(const QString& path)
{
    const QFileInfo info(path);
    // Only the last suffix counts: "toets.PDF" passes, "toets.pdf.txt" goes on to the type lookup.
    if (info.suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0)
        return true;
    // The type the desktop gives the name; the content is never sniffed here.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && type.inherits(QStringLiteral("application/pdf"));
}

// Owns one descriptor and closes it on every way out of read, exceptions included. Copying is
// deleted because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

ProjectImportFile ProjectImportFile::read(const QString& path, const std::optional<QString>& suggestedName,
                                          bool requiresPDF, std::optional<qint64> byteLimit)
{
    if (path.isEmpty())
        throw ProjectImportError(ProjectImportError::Case::notPDF);
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(native.constData(), &st) != 0)
        throw ImportFileError(ImportFileError::Case::unreadable, systemText(errno));
    // Where a PDF is required, a directory is reported as notPDF; otherwise the next check reports
    // it as unreadable. A FIFO named "x.pdf" passes here and is stopped there as notRegular.
    if (requiresPDF && (S_ISDIR(st.st_mode) || !isPDFByTypeOrExtension(path)))
        throw ProjectImportError(ProjectImportError::Case::notPDF);
    if (!S_ISREG(st.st_mode))
        throw ImportFileError(S_ISDIR(st.st_mode) ? ImportFileError::Case::unreadable : ImportFileError::Case::notRegular);

    const qint64 limit = byteLimit ? *byteLimit : maximumPDFBytes;
    // Non-blocking so that a FIFO put in the file's place after the check cannot hold the open;
    // the descriptor is checked again below.
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        throw ImportFileError(ImportFileError::Case::unreadable, systemText(errno));
    // Refills st from the opened file, so the type and size used from here on belong to the file
    // that is really read.
    if (::fstat(fd.get(), &st) != 0)
        throw ImportFileError(ImportFileError::Case::unreadable, systemText(errno));
    if (!S_ISREG(st.st_mode))
        throw ImportFileError(ImportFileError::Case::notRegular);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // Only the open had to be non-blocking; the reads below go back to ordinary blocking mode.
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (st.st_size > limit)
        throw ImportFileError(ImportFileError::Case::tooLarge);

    // The size may be wrong (a file that grows, a file system that reports none): read up to one
    // byte past the limit, and refuse when that byte arrives.
    QByteArray bytes;
    // The extra byte lets a file of the reported size end without growing the buffer: 10000 bytes
    // get room for 10001, and the last read asks for one byte and gets none. A reported size of 0
    // starts at 4096. With a limit of 100 the buffer starts at 101.
    qint64 capacity = std::min<qint64>(limit + 1, std::max<qint64>(st.st_size + 1, 4096));
    bytes.resize(capacity);
    qint64 done = 0;
    for (;;) {
        if (done == capacity) {
            // The capacity stops at limit + 1, so a full buffer of that size means the limit is
            // passed; a smaller one is doubled and reading goes on.
            if (capacity > limit)
                break;
            capacity = std::min<qint64>(limit + 1, capacity * 2);
            bytes.resize(capacity);
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size_t(capacity - done));
        if (n < 0) {
            // A signal interrupted the read before any byte arrived; it is simply repeated.
            if (errno == EINTR)
                continue;
            throw ImportFileError(ImportFileError::Case::unreadable, systemText(errno));
        }
        if (n == 0)
            break;
        done += n;
    }
    if (done > limit)
        throw ImportFileError(ImportFileError::Case::tooLarge);
    bytes.resize(done);
    // Doubling can leave much unused room. For 80000 bytes the threshold is 94096, so a buffer
    // grown to 131072 is shrunk, while small slack is kept to avoid another copy.
    if (bytes.capacity() > done + done / 8 + 4096)
        bytes.squeeze();
    return {suggestedName.value_or(QFileInfo(path).fileName()), std::move(bytes)};
}

QString workflowErrorDescription(const std::exception& error)
{
    if (auto* e = dynamic_cast<const ProjectImportError*>(&error))
        return e->description();
    if (auto* e = dynamic_cast<const ImportFileError*>(&error))
        return e->description();
    if (auto* e = dynamic_cast<const PDFSupportError*>(&error))
        return e->description();
    if (auto* e = dynamic_cast<const ExcelSupport::WorkbookError*>(&error))
        return e->description();
    // Other exceptions show their what() text, read as UTF-8. ExportFileError arrives here too,
    // and its what() already holds the Dutch description.
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? QStringLiteral("De actie kon niet worden uitgevoerd.") : text;
}

} // namespace zv
