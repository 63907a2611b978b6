// zervikon-preview: the preview PDF of a Zervikon project file, for file managers and previewers.
//
//   zervikon-preview INPUT OUTPUT.pdf
//   zervikon-preview --open INPUT
//
// Writes the PDF stored in the project's preview trailer, else one rebuilt from the scans in the
// project, else its first-sheet image on a page. Exit status 0 when OUTPUT was written, 1 when the
// file has no preview (OUTPUT is not created), 2 for wrong arguments. The input is untrusted:
// every read is bounded, and the process limits its own memory and CPU time.
//
// With --open (the file manager's "Voorvertoning tonen"), the preview is written into the user's
// cache folder by a guarded run of this program and opened in the desktop's PDF viewer; exit
// status 3 when no viewer can be started.
#include "preview-extension/PreviewProvider.h"
#include "preview-extension/ProcessGuard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <malloc.h>

using namespace zv::quicklook;

namespace {

// Room for the largest project read whole, its parse, the decoded scans and the output.
constexpr ProcessBudget previewBudget{qint64(1) << 30, 30};

int refuse(const QString& why) { return refusal("preview", why); }

constexpr int noViewer = 3;

// The preview goes to the cache, named after the project and its folder, and is opened there. The
// untrusted file is read by a child run of this program under its limits; this process only
// starts it and then the viewer, which must not inherit those limits.
int openPreview(const QString& input)
{
    const QFileInfo project(input);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/zervikon/voorvertoningen");
    if (!QDir().mkpath(folder))
        return refuse(QStringLiteral("cannot create %1").arg(folder));
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(project.absoluteFilePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    const QString output = folder + u'/' + project.completeBaseName() + u'-' + tag + QStringLiteral(".pdf");

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.setInputChannelMode(QProcess::ForwardedInputChannel);
    writer.start(QCoreApplication::applicationFilePath(), {project.absoluteFilePath(), output});
    if (!writer.waitForFinished(-1) || writer.exitStatus() != QProcess::NormalExit)
        return refuse(QStringLiteral("the preview could not be made"));
    if (writer.exitCode() != outputWritten)
        return writer.exitCode();
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {output})) {
        std::fprintf(stderr, "zervikon-preview: no PDF viewer could be started (xdg-open); the preview is %s\n",
                     qPrintable(output));
        return noViewer;
    }
    return outputWritten;
}

} // namespace

int main(int argc, char** argv)
{
    // The big buffers (the project, its scans, qpdf's stream buffers) come from the heap and are
    // reused there, not mapped afresh each time: fresh pages are much of the cost.
    mallopt(M_MMAP_THRESHOLD, 128 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    QCoreApplication app(argc, argv);
    if (const QStringList args = app.arguments().mid(1); args.size() == 2 && args[0] == QLatin1String("--open"))
        return openPreview(args[1]);
    if (const auto error = guardProcess(previewBudget))
        return refuse(*error);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2 || args[0].startsWith(u'-') || args[1].startsWith(u'-')) {
        std::fprintf(stderr, "usage: zervikon-preview INPUT OUTPUT.pdf\n       zervikon-preview --open INPUT\n");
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
