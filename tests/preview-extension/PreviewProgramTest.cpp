// The preview provider's order of attempts, and both programs run as a file manager runs them:
// project files from the app's writer and hostile ones, exit status and output file.
#include "preview-extension/PreviewProvider.h"
#include "shared/DocumentPreviewData.h"
#include "tests/preview-extension/PreviewExpectations.h"
#include "tests/support/DamagedInputs.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PreviewFixtures.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/Linking/BookletSupport.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zv;
using namespace zv::test;
using quicklook::PreviewProvider;
using quicklook::PreviewReply;

namespace {

const QString previewProgram = QStringLiteral(ZERVIKON_PREVIEW_PROGRAM);
const QString thumbnailerProgram = QStringLiteral(ZERVIKON_THUMBNAILER_PROGRAM);

// A project of four A4 scan pages as the app saves it, with its trailer.
QByteArray savedProject(PreviewFiles& files)
{
    // Writes through the app's own writer and reads the bytes back, so the trailer is not one put
    // together by withPreviewTrailer. The file name is fixed: a second call with the same
    // PreviewFiles replaces the first file.
    Project project = classProject();
    project.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scan.pdf"), a4Scan(4).pdf));
    const QString path = files.path(QStringLiteral("saved.zervik"));
    writeProjectFile(path, project);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// An empty output file and no output file leave the same empty bytes; wroteOutput tells them
// apart.
struct ProgramRun {
    int exitCode = -1;
    bool wroteOutput = false;
    QByteArray output;
};

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QString& output)
{
    // The tests reuse one output path for many runs, and a file left by an earlier run would
    // otherwise count as written by this one.
    QFile::remove(output);
    const ToolResult result = runTool(program, arguments);
    ProgramRun run{result.exitCode, QFileInfo::exists(output), {}};
    QFile file(output);
    if (file.open(QIODevice::ReadOnly))
        run.output = file.readAll();
    return run;
}

// qpdf exits with 2 for errors and 3 for warnings, so a file that merely draws a warning fails
// here too.
bool qpdfChecks(const QByteArray& pdf) { return runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), temporaryFile(pdf)}).exitCode == 0; }

} // namespace

TEST(PreviewProvider, TheTrailerPDFThenTheRebuildThenTheJpeg)
{
    PreviewFiles files;
    const PreviewProvider provider;
    const QByteArray saved = savedProject(files);
    const PreviewReply stored = provider.providePreview(files.write(saved));
    EXPECT_EQ(stored.contentType, PreviewReply::ContentType::pdf);
    // A4 is 210 mm wide, and 210 / 25.4 * 72 is 595.28 points.
    EXPECT_NEAR(stored.contentSize.width(), 595.28, 0.01);
    // Without this the checks above could pass on a file with no trailer, since a rebuild from the
    // A4 scan gives a page of the same width.
    ASSERT_TRUE(DocumentPreviewData::pdfMarker.size() > 0 && saved.contains(DocumentPreviewData::pdfMarker));

    const QByteArray scan = blankPdf(2, QSizeF(400, 600));
    const QByteArray json = previewProjectJson({{scan}});
    // The trailer has a JPEG but no PDF bytes: the rebuild must win although an image is at hand.
    const PreviewReply rebuilt = provider.providePreview(files.write(withPreviewTrailer(json, {}, plainJpeg(80, 60))));
    EXPECT_EQ(rebuilt.contentType, PreviewReply::ContentType::pdf);
    EXPECT_EQ(rebuilt.data, scan);
    EXPECT_EQ(rebuilt.contentSize, QSizeF(400, 600));

    // A locked trailer PDF and scans that cannot be rebuilt leave the JPEG, at its pixel size.
    const QByteArray unusable = previewProjectJson({{lockedPdf(scan)}});
    const QByteArray jpeg = plainJpeg(1600, 1131);
    const PreviewReply image = provider.providePreview(files.write(withPreviewTrailer(unusable, lockedPdf(scan), jpeg)));
    EXPECT_EQ(image.contentType, PreviewReply::ContentType::jpeg);
    EXPECT_EQ(image.contentSize, QSizeF(1600, 1131));
    EXPECT_EQ(image.data, jpeg);

    // Nothing usable: the JPEG reader's error, or the file system's for what is not a file.
    auto readerError = [&](const QString& path) -> std::optional<DocumentPreviewData::ReadError::Kind> {
        // Only ReadError is turned into a value. Any other exception leaves the lambda and
        // GoogleTest fails the test, so nothing returned means that a preview came back.
        try {
            provider.providePreview(path);
        } catch (const DocumentPreviewData::ReadError& e) {
            return e.kind();
        }
        return std::nullopt;
    };
    // A readable file without a usable part gives fileReadUnknown; the empty name below leads to
    // the temporary directory itself, which gives fileError.
    EXPECT_EQ(readerError(files.write(withPreviewTrailer(unusable, lockedPdf(scan)))),
              DocumentPreviewData::ReadError::Kind::fileReadUnknown);
    EXPECT_EQ(readerError(files.path(QString())), DocumentPreviewData::ReadError::Kind::fileError);
}

TEST(PreviewProvider, AJpegPreviewIsOnePageOfItsPixelSize)
{
    const QByteArray jpeg = plainJpeg(1600, 1131, QColor(20, 120, 60));
    const QByteArray pdf = quicklook::previewDocument({PreviewReply::ContentType::jpeg, QSizeF(1600, 1131), jpeg});
    ASSERT_TRUE(qpdfChecks(pdf));
    const auto document = LP::validatedPDF(pdf, LP::Limits::standard);
    EXPECT_EQ(document->pageCount(), 1);
    // One pixel becomes one point, so the page's size can be compared with the image's directly.
    EXPECT_EQ(LP::displayedSize(*document, 0, LP::Limits::standard), QSizeF(1600, 1131));
    // The JPEG goes in as it is.
    EXPECT_EQ(extractedImages(pdf), QList<QByteArray>{jpeg});
    // A greyscale JPEG keeps its one component.
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(QColor(128, 128, 128));
    const auto greyJpeg = DocumentPreviewData::encode(grey);
    ASSERT_TRUE(greyJpeg);
    const QByteArray greyPdf = quicklook::previewDocument({PreviewReply::ContentType::jpeg, QSizeF(40, 30), *greyJpeg});
    EXPECT_TRUE(imageList(greyPdf).value(0).contains(QLatin1String("gray")));
    // (20, 15) is the middle of the 40 x 30 page; the margin of 8 leaves room for what JPEG
    // compression changes in the grey value.
    EXPECT_TRUE(near(rasterise(greyPdf, 0, 1).pixel(20, 15), QColor(128, 128, 128), 8));
}

TEST(PreviewPrograms, ProjectsFromTheAppGiveAPreviewThatChecks)
{
    PreviewFiles files;
    const QString out = files.path(QStringLiteral("preview.pdf"));
    Project project = classProject();
    project.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scan.pdf"), a4Scan(3).pdf));
    // Index 0 is the scan added just above only as long as classProject starts without scans. Of
    // its three pages two remain, and the booklet's two spreads add two more: the 4 expected
    // below.
    project.scans[0].removedPageIndices = QSet<qint64>{1};
    project.scans.append(BookletSupport::importScan(
        QStringLiteral("boekje.pdf"), spreadPages({{ExamPage{}, ExamPage{}}, {ExamPage{}, ExamPage{}}}, false)));
    const struct {
        const char* what;
        QByteArray file;
        int pages;
    } cases[] = {
        {"saved with its trailer", savedProject(files), 4},
        {"without a trailer, a removed page and a booklet", encoded(project), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = runProgram(previewProgram, {files.write(c.file), out}, out);
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_TRUE(run.wroteOutput);
        EXPECT_TRUE(qpdfChecks(run.output));
        EXPECT_EQ(LP::validatedPDF(run.output, LP::Limits::standard)->pageCount(), c.pages);
    }
}

TEST(PreviewPrograms, HostileFilesGiveTheRightOutputOrACleanRefusal)
{
    PreviewFiles files;
    const QString out = files.path(QStringLiteral("preview.pdf"));
    const QByteArray a4 = blankPdf(2, QSizeF(595, 842));
    const QByteArray jpeg = plainJpeg(160, 120);
    // The project object is itself the first level, so the inner value gets one less: for 64 it
    // nests 63 deep.
    auto deep = [&](int depth) {
        return previewProjectJson({{a4}}).chopped(1) + R"(,"deep":)" + nestedJson(depth - 1, Nesting::alternating) + '}';
    };
    QByteArray lineBroken = previewProjectJson({{a4}}).chopped(1) + DocumentPreviewData::pdfMarker + a4.toBase64();
    // Done before the closing quote and brace are added, so that 100 bytes from the end lies
    // inside the Base64 text.
    lineBroken.insert(lineBroken.size() - 100, "\n");
    lineBroken += "\"}";
    QByteArray huge = previewProjectJson({{a4}}).chopped(1) + R"(,"notes":")";
    // Two bytes are held back for the closing quote and brace. The scan in the project is a usable
    // one, so the size is what gets the file refused.
    huge += QByteArray(50331648 + 1 - huge.size() - 2, 'n') + "\"}";
    ASSERT_EQ(huge.size(), 50331649);
    const QByteArray otherPdf = blankPdf(1, QSizeF(300, 300));
    // The trailer added first holds the locked PDF, the later one the 300 x 300 page, and the scan
    // is A4, so the size of the preview shows that the last marker was taken.
    const QByteArray twice = withPreviewTrailer(withPreviewTrailer(previewProjectJson({{a4}}), lockedPdf(a4)), otherPdf);

    // The first page's size tells the source: 595 x 842 is the rebuild from the scan, 160 x 120
    // the JPEG, 300 x 300 the trailer's PDF. Nesting that is too deep or a raw line break bars the
    // rebuild but not the JPEG, which is why such files are tried with and without one.
    const struct {
        const char* what;
        QByteArray file;
        std::optional<QSizeF> firstPage; // the preview's first page, or a refusal
    } cases[] = {
        {"nesting 64", deep(64), QSizeF(595, 842)},
        {"nesting 65", deep(65), std::nullopt},
        {"nesting 65 with a JPEG", withPreviewTrailer(deep(65), {}, jpeg), QSizeF(160, 120)},
        // A raw line break is not valid JSON either: no rebuild.
        {"a line break in the trailer's Base64", lineBroken, std::nullopt},
        {"a line break in the trailer's Base64, with a JPEG", withPreviewTrailer(lineBroken, {}, jpeg), QSizeF(160, 120)},
        {"the marker twice", twice, QSizeF(300, 300)},
        {"48 MiB + 1 of JSON", huge, std::nullopt},
        {"a locked PDF", previewProjectJson({{lockedPdf(a4)}}), std::nullopt},
        {"0 pages", previewProjectJson({{zeroPages()}}), std::nullopt},
        {"513 pages", previewProjectJson({{blankPdf(513)}}), std::nullopt},
        {"512 pages", previewProjectJson({{blankPdf(512)}}), QSizeF(595, 842)},
        {"a rotated page", previewProjectJson({{withRotation(a4, 0, 270)}}), QSizeF(842, 595)},
        {"an oversized page", previewProjectJson({{blankPdf(1, QSizeF(4000.01, 500))}}), std::nullopt},
        {"an oversized page with a JPEG", withPreviewTrailer(previewProjectJson({{blankPdf(1, QSizeF(5000, 500))}}), {}, jpeg),
         QSizeF(160, 120)},
        {"a JPEG that does not decode", withPreviewTrailer(previewProjectJson({}), {}, garbledJpeg()), std::nullopt},
        {"not JSON at all", QByteArray(4096, '\xff'), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = runProgram(previewProgram, {files.write(c.file), out}, out);
        if (!c.firstPage) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_FALSE(run.wroteOutput);
            continue;
        }
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_TRUE(run.wroteOutput);
        EXPECT_TRUE(qpdfChecks(run.output));
        const auto document = LP::validatedPDF(run.output, LP::Limits::standard);
        EXPECT_EQ(LP::displayedSize(*document, 0, LP::Limits::standard), *c.firstPage);
    }

    // A pipe would block a reader: refused without reading. Wrong arguments: status 2.
    const QString fifo = files.path(QStringLiteral("pipe.zervik"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(runProgram(previewProgram, {fifo, out}, out).exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(runProgram(previewProgram, {}, out).exitCode, 2);
    // The pipe given alone also ends in 2, so the number of arguments is judged before the input.
    EXPECT_EQ(runProgram(previewProgram, {fifo}, out).exitCode, 2);
    // An output that cannot be written is a refusal too, and leaves nothing behind.
    const QString noFolder = files.path(QStringLiteral("missing/preview.pdf"));
    EXPECT_EQ(runProgram(previewProgram, {files.write(previewProjectJson({{a4}})), noFolder}, noFolder).exitCode, 1);
}

TEST(ThumbnailerProgram, RunsThroughItsOwnExecLine)
{
    PreviewFiles files;
    // The entry as a file manager reads it: the project's MIME type, and the command it runs.
    QFile entryFile(QStringLiteral(ZERVIKON_SOURCE_DIR "/thumbnail-extension/nl.velmora.zervikon.thumbnailer"));
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QHash<QString, QString> entry;
    // Cuts each line at its first equals sign, so later ones stay in the value. Lines without one
    // give -1 and are passed over, as are lines that start with one.
    for (const QString& line : QString::fromUtf8(entryFile.readAll()).split(u'\n'))
        if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            entry.insert(line.left(equals), line.mid(equals + 1));
    EXPECT_EQ(entry.value(QStringLiteral("MimeType")), QStringLiteral("application/x-zervikproject;"));
    QFile mime(QStringLiteral(ZERVIKON_SOURCE_DIR "/resources/linux/nl.velmora.zervikon.xml"));
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mime.readAll().contains(R"(type="application/x-zervikproject")"));
    EXPECT_EQ(entry.value(QStringLiteral("TryExec")), QFileInfo(thumbnailerProgram).fileName());
    // Split into words before the placeholders are filled in, so a path with a space in it stays
    // one argument.
    QStringList exec = entry.value(QStringLiteral("Exec")).split(u' ');
    ASSERT_EQ(exec.size(), 5);
    const QString command = exec.takeFirst();
    EXPECT_EQ(command, QFileInfo(thumbnailerProgram).fileName());

    const QString project = files.write(savedProject(files));
    const QString out = files.path(QStringLiteral("thumbnail.png"));
    for (QString& argument : exec)
        argument.replace(QLatin1String("%s"), QLatin1String("256")).replace(QLatin1String("%i"), project).replace(QLatin1String("%o"), out);
    // The command is looked up on the PATH, as a file manager runs it.
    const QString path = QFileInfo(thumbnailerProgram).absolutePath() + u':' + qEnvironmentVariable("PATH");
    // env sets PATH first and looks the command up in it. The folder of the built program comes
    // first there, so an installed copy of the same name is not run in its place.
    EXPECT_EQ(runTool(QStringLiteral("env"), QStringList{QStringLiteral("PATH=") + path, command} + exec).exitCode, 0);
    const QImage thumbnail(out);
    // The height takes the full 256 pixels and the width follows: 210 / 297 * 256 = 181.01.
    EXPECT_EQ(thumbnail.size(), QSize(181, 256)); // an A4 sheet
}

TEST(ThumbnailerProgram, WithoutAReadableJpegThereIsNoThumbnail)
{
    PreviewFiles files;
    const QString out = files.path(QStringLiteral("thumbnail.png"));
    const QByteArray json = previewProjectJson({{blankPdf(1)}});
    auto thumbnail = [&](const QByteArray& file, const QString& size = QStringLiteral("128")) {
        return runProgram(thumbnailerProgram, {QStringLiteral("-s"), size, files.write(file), out}, out);
    };
    const ProgramRun drawn = thumbnail(withPreviewTrailer(json, blankPdf(1), plainJpeg(200, 300)));
    EXPECT_EQ(drawn.exitCode, 0);
    // The longer side gets the 128 pixels; the other is 128 * 200 / 300 = 85.3, which gives 85.
    EXPECT_EQ(QImage::fromData(drawn.output, "PNG").size(), QSize(85, 128));
    // The scan in these files is usable, but the thumbnailer draws from the JPEG alone and does
    // not rebuild. The last JPEG is 1601 pixels wide, one more than the 1600 that the provider
    // tests accept.
    for (const QByteArray& file : {json, withPreviewTrailer(json, blankPdf(1)), withPreviewTrailer(json, {}, garbledJpeg()),
                                   withPreviewTrailer(json, {}, plainJpeg(1601, 20))}) {
        const ProgramRun refused = thumbnail(file);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_FALSE(refused.wroteOutput);
    }
    // This file has no JPEG and would end in 1 with a good size; status 2 shows that the size is
    // checked first.
    for (const QString& size : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("groot")})
        EXPECT_EQ(thumbnail(json, size).exitCode, 2) << qPrintable(size);
}
