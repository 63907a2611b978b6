// zervikon-thumbnailer: a freedesktop thumbnailer for Zervikon project files.
//
//   zervikon-thumbnailer -s SIZE INPUT OUTPUT.png
//
// Draws the first-sheet image of the project's preview trailer, scaled to fit SIZE × SIZE pixels,
// as a PNG. Exit status 0 when OUTPUT was written, 1 when the file has no thumbnail (OUTPUT is not
// created), 2 for wrong arguments. Only the last megabyte of the file is read, and the process
// limits its own memory and CPU time.
#include "preview-extension/ProcessGuard.h"
#include "thumbnail-extension/PngWriter.h"
#include "thumbnail-extension/ThumbnailProvider.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

using namespace zv::quicklook;

namespace {

constexpr ProcessBudget thumbnailBudget{qint64(512) << 20, 10};

int refuse(const QString& why) { return refusal("thumbnail", why); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const auto error = guardProcess(thumbnailBudget))
        return refuse(*error);
    const QStringList args = app.arguments().mid(1);
    bool number = false;
    const int size = args.value(1).toInt(&number);
    if (args.size() != 4 || args[0] != QLatin1String("-s") || !number || size < 1) {
        std::fprintf(stderr, "usage: zervikon-thumbnailer -s SIZE INPUT OUTPUT.png\n");
        return wrongArguments;
    }
    if (!isRegularFile(args[2]))
        return refuse(QStringLiteral("%1 is not a regular file").arg(args[2]));
    try {
        const QImage image = thumbnailImage(ThumbnailProvider().provideThumbnail(args[2], QSizeF(size, size)));
        if (image.isNull())
            return refuse(QStringLiteral("the preview image does not draw"));
        const std::optional<QByteArray> png = pngBytes(image);
        if (!png)
            return refuse(QStringLiteral("the PNG cannot be written"));
        if (const auto error = writeOutput(args[3], *png))
            return refuse(*error);
    } catch (const std::exception& e) {
        return refuse(QString::fromUtf8(e.what()));
    }
    return outputWritten;
}
