// zervikon-preview: the preview PDF of a Zervikon project file, for file managers and previewers.
//
//   zervikon-preview INPUT OUTPUT.pdf
//
// Writes the PDF stored in the project's preview trailer, else one rebuilt from the scans in the
// project, else its first-sheet image on a page. Exit status 0 when OUTPUT was written, 1 when the
// file has no preview (OUTPUT is not created), 2 for wrong arguments. The input is untrusted:
// every read is bounded, and the process limits its own memory and CPU time.
#include "preview-extension/PreviewProvider.h"
#include "preview-extension/ProcessGuard.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <malloc.h>

using namespace zv::quicklook;

namespace {

// Room for the largest project read whole, its parse, the decoded scans and the output.
constexpr ProcessBudget previewBudget{qint64(1) << 30, 30};

int refuse(const QString& why) { return refusal("preview", why); }

} // namespace

int main(int argc, char** argv)
{
    // The big buffers (the project, its scans, qpdf's stream buffers) come from the heap and are
    // reused there, not mapped afresh each time: fresh pages are much of the cost.
    mallopt(M_MMAP_THRESHOLD, 128 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    QCoreApplication app(argc, argv);
    if (const auto error = guardProcess(previewBudget))
        return refuse(*error);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2 || args[0].startsWith(u'-') || args[1].startsWith(u'-')) {
        std::fprintf(stderr, "usage: zervikon-preview INPUT OUTPUT.pdf\n");
        return wrongArguments;
    }
    if (!isRegularFile(args[0]))
        return refuse(QStringLiteral("%1 is not a regular file").arg(args[0]));
    try {
        const QByteArray pdf = previewDocument(PreviewProvider().providePreview(args[0]));
        if (const auto error = writeOutput(args[1], pdf))
            return refuse(*error);
    } catch (const std::exception& e) {
        return refuse(QString::fromUtf8(e.what()));
    }
    return outputWritten;
}
