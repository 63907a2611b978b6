// The atomic writer: a file replaced whole or not at all, on a disk that fills up at any point of
// the write as well, through an unnamed temporary file and through the named one of file systems
// without unnamed files; what a killed write left is removed by the next write of the file.
#include "Platform/Files/AtomicFile.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zv;
using namespace zv::test;

namespace {

QByteArray atomicFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Bytes that differ from one offset to the next.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    return bytes;
}

void writeInPieces(files::AtomicWriter& writer, const QByteArray& bytes, qsizetype piece)
{
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        writer.write(bytes.constData() + at, std::min(piece, bytes.size() - at));
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// While it lives, writers take the named temporary file of file systems without unnamed ones.
struct NamedTemporaryFiles {
    NamedTemporaryFiles() { files::setUnnamedTemporaryFilesForTesting(false); }
    ~NamedTemporaryFiles() { files::setUnnamedTemporaryFilesForTesting(true); }
};

// Runs `check` with unnamed temporary files and again with named ones.
template<typename Check>
void withEitherTemporaryFile(Check check)
{
    {
        SCOPED_TRACE("unnamed temporary file");
        check();
    }
    SCOPED_TRACE("named temporary file");
    const NamedTemporaryFiles named;
    check();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Whether the folder's file system makes unnamed files.
bool hasUnnamedFiles(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Whatever amount is missing, from one byte to all of it, and however the bytes come (in small
// pieces, as the project file's encoder hands them over, or at once): the write fails as a full
// disk, the old file keeps its bytes and nothing is left beside it.
TEST(AtomicFile, AWriteThatDoesNotFitLeavesTheOldFileAndNothingBesideIt)
{
    withEitherTemporaryFile([] {
        QTemporaryDir dir;
        const QString path = dir.filePath("klas.zervik");
        const QByteArray old(50000, 'x');
        files::writeAtomically(path, old);
        const qsizetype size = 3 * 1024 * 1024 + 123;
        const QByteArray bytes = patterned(size);
        for (const qsizetype piece : {qsizetype(1000), size}) {
            for (const qsizetype missing : {qsizetype(1), qsizetype(1024), qsizetype(12 * 1024),
                                            qsizetype(16 * 1024 + 1), qsizetype(2 * 1024 * 1024), size}) {
                SCOPED_TRACE(std::to_string(missing) + " bytes too little in pieces of " + std::to_string(piece));
                std::optional<files::FileError> error;
                {
                    const FileSizeLimit room(size - missing);
                    try {
                        files::AtomicWriter writer(path);
                        writeInPieces(writer, bytes, piece);
                        writer.commit();
                    } catch (const files::FileError& e) {
                        error = e;
                    }
                }
                ASSERT_TRUE(error) << "no failure reported";
                EXPECT_TRUE(error->isOutOfSpace()) << error->what();
                EXPECT_EQ(atomicFileBytes(path), old);
                EXPECT_EQ(entriesOf(dir.path()), QStringList{"klas.zervik"});
            }
        }
        // With room, the new bytes replace the old ones whole.
        files::AtomicWriter writer(path);
        writeInPieces(writer, bytes, 1000);
        writer.commit();
        EXPECT_EQ(atomicFileBytes(path), bytes);
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"klas.zervik"});
    });
}

// A replaced file keeps its permissions, a new one gets the usual ones (0666 less the umask); a
// link is followed, so the file it points to is replaced and the link stays; a writer dropped
// without its commit changes nothing.
TEST(AtomicFile, ReplacingKeepsPermissionsAndLinksAndADroppedWriteChangesNothing)
{
    withEitherTemporaryFile([] {
        QTemporaryDir dir;
        const QString kept = dir.filePath("gedeeld.json");
        files::writeAtomically(kept, "[]");
        ASSERT_TRUE(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        files::writeAtomically(kept, "[1]");
        EXPECT_EQ(modeOf(kept), mode_t(0640));
        EXPECT_EQ(atomicFileBytes(kept), "[1]");

        const mode_t mask = ::umask(022);
        ::umask(mask);
        const QString fresh = dir.filePath("nieuw.json");
        files::writeAtomically(fresh, "{}");
        EXPECT_EQ(modeOf(fresh), mode_t(0666 & ~mask));

        const QString link = dir.filePath("koppeling.json");
        ASSERT_TRUE(QFile::link("gedeeld.json", link));
        files::writeAtomically(link, "[2]");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(atomicFileBytes(kept), "[2]");
        EXPECT_EQ(modeOf(kept), mode_t(0640));

        {
            files::AtomicWriter dropped(kept);
            dropped.write(QByteArray("[3]"));
        }
        EXPECT_EQ(atomicFileBytes(kept), "[2]");
        EXPECT_EQ(entriesOf(dir.path()), (QStringList{"gedeeld.json", "koppeling.json", "nieuw.json"}));
    });
}

// Places a file cannot be written to (a read-only file, also when the tests run as root, a folder,
// a missing folder): refused, nothing created, and none of them counts as a full disk. The
// read-only file is told as that.
TEST(AtomicFile, PlacesThatCannotBeWrittenAreRefused)
{
    QTemporaryDir dir;
    const QString readOnly = dir.filePath("alleen-lezen.zervik");
    files::writeAtomically(readOnly, "oud");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QDir(dir.path()).mkdir("map"));
    const QStringList before = entriesOf(dir.path());
    const QStringList refused{dir.filePath("map"), dir.filePath("bestaat-niet/klas.zervik"), readOnly};
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        try {
            files::writeAtomically(path, "nieuw");
            ADD_FAILURE() << "written";
        } catch (const files::FileError& e) {
            EXPECT_FALSE(e.isOutOfSpace());
            EXPECT_EQ(files::writeFailureOf(path, e.code()) == files::WriteFailure::readOnlyFile, path == readOnly);
        }
        EXPECT_EQ(entriesOf(dir.path()), before);
    }
    EXPECT_EQ(atomicFileBytes(readOnly), "oud");
    EXPECT_TRUE(files::writeFailureDescription(readOnly, EACCES)
                    .startsWith("Het bestand “alleen-lezen.zervik” kan niet worden bewaard, omdat het alleen-lezen is."));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner);
}

// Each kind of write failure gets its own Dutch sentence about the file, with the system's text
// after it; a full disk keeps its sentence alone. (Read-only disks and busy files cannot be made
// here; their error numbers stand in for them.)
TEST(AtomicFile, WriteFailuresAreDescribedInDutchByTheirKind)
{
    const QString path = "/media/usb/Toetspunten.xlsx";
    const QString file = "Het bestand “Toetspunten.xlsx”";
    const struct {
        int code;
        QString said;
    } cases[] = {
        {EROFS, file + " kan niet worden bewaard in de map “/media/usb”. Kies een andere map of controleer of je er mag "
                       "schrijven."},
        {EACCES, file + " kan niet worden bewaard in de map “/media/usb”. Kies een andere map of controleer of je er mag "
                        "schrijven."},
        {EISDIR, file + " kan niet worden bewaard, omdat er in de map “/media/usb” al een map met die naam staat. Kies een "
                        "andere naam."},
        {ENOENT, file + " kan niet worden bewaard, omdat de map “/media/usb” niet bestaat. Kies een andere map."},
        {EBUSY, file + " kan nu niet worden bewaard, omdat het in gebruik is. Sluit het programma dat het gebruikt en "
                       "probeer het opnieuw."},
        {EEXIST, file + " kan niet worden bewaard, omdat er in de map “/media/usb” intussen een bestand met die naam "
                        "staat. Probeer het opnieuw."},
        {ENAMETOOLONG, file + " kan niet worden bewaard, omdat de naam te lang is. Kies een kortere naam."},
        {EIO, file + " kan niet worden bewaard in de map “/media/usb”. Probeer het opnieuw of kies een andere map."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(files::writeFailureDescription(path, c.code).toStdString(),
                  (c.said + " (Systeemmelding: " + qt_error_string(c.code) + ")").toStdString());
    }
    EXPECT_EQ(files::writeFailureDescription(path, ENOSPC).toStdString(),
              "Er is niet genoeg ruimte op de schijf om “Toetspunten.xlsx” te bewaren.");
}

// While the bytes are written the folder shows nothing new, for a file replaced and a new one alike:
// the temporary file has no name until the commit gives it the file's.
TEST(AtomicFile, WhileTheBytesAreWrittenTheFolderShowsNoTemporaryFile)
{
    QTemporaryDir dir;
    if (!hasUnnamedFiles(dir.path()))
        GTEST_SKIP() << "the file system of " << dir.path().toStdString() << " makes no unnamed files";
    const QString path = dir.filePath("klas.zervik");
    files::writeAtomically(path, "oud");
    const QByteArray bytes = patterned(3 * 1024 * 1024 + 5);
    files::AtomicWriter replacing(path);
    writeInPieces(replacing, bytes, 1000);
    files::AtomicWriter fresh(dir.filePath("nieuw.zervik"));
    fresh.write(bytes);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"klas.zervik"});
    replacing.commit();
    fresh.commit();
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"klas.zervik", "nieuw.zervik"}));
    EXPECT_EQ(atomicFileBytes(path), bytes);
    EXPECT_EQ(atomicFileBytes(dir.filePath("nieuw.zervik")), bytes);
}

// What killed writes left in the folder (temporary files of the writer's own pattern that no one
// holds, whole or empty, of this file or of another one, such as a killed Save As under a name never
// saved again) is removed when a file of the folder is next written. Left alone: one that a live
// writer holds (through another descriptor of this process, or in another process), one of another
// user, the plain "NAME.XXXXXX" that older writers used and a person may have made as well, other
// names, and anything of the pattern that is not a regular file of its own.
TEST(AtomicFile, TheNextWriteRemovesWhatKilledWritesLeftAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("klas.zervik");
    files::writeAtomically(path, "oud");
    const QString stale = dir.filePath(".klas.zervik.zervikon-tmp-Ab12Cd");
    const QString staleEmpty = dir.filePath(".klas.zervik.zervikon-tmp-000000");
    const QString staleOfAnother = dir.filePath(".Kopie van klas.zervik.zervikon-tmp-Ab12Cd");
    writeFile(stale, patterned(100000));
    writeFile(staleEmpty, {});
    writeFile(staleOfAnother, patterned(1000));

    const QStringList others{
        "klas.zervik.Ab12Cd",                   // an older writer's, or a person's
        "klas.zervik.backup",
        ".klas.zervik.zervikon-tmp-Ab12",       // not the writer's names
        ".klas.zervik.zervikon-tmp-Ab12Cd7",
        ".klas.zervik.zervikon-tmp-Ab_2Cd",
        "..zervikon-tmp-Ab12Cd",                // no file's name before the mark
        "klas.zervik.zervikon-tmp-Ab12Cd",      // not hidden
        "bewaard.zervik",                       // a second name of the one below
    };
    for (const QString& name : others)
        writeFile(dir.filePath(name), name.toUtf8());
    const QString hardLinked = ".klas.zervik.zervikon-tmp-Linked";
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("bewaard.zervik")).constData(),
                     QFile::encodeName(dir.filePath(hardLinked)).constData()), 0);
    const QString symbolicLink = ".klas.zervik.zervikon-tmp-Symbol";
    ASSERT_TRUE(QFile::link("klas.zervik.backup", dir.filePath(symbolicLink)));
    const QString folder = ".klas.zervik.zervikon-tmp-Folder";
    ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
    // Another user's, where the tests may give it one.
    const QString foreign = ".klas.zervik.zervikon-tmp-Theirs";
    writeFile(dir.filePath(foreign), "van een ander");
    const bool givenAway =
        ::geteuid() == 0 && ::chown(QFile::encodeName(dir.filePath(foreign)).constData(), 65534, 65534) == 0;

    const QString heldHere = ".klas.zervik.zervikon-tmp-HeldHr";
    writeFile(dir.filePath(heldHere), "bezig");
    const int holder = ::open(QFile::encodeName(dir.filePath(heldHere)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // flock(1) holds its lock until the command it runs ends, here at the end of its input.
    const QString heldThere = ".klas.zervik.zervikon-tmp-HeldTr";
    writeFile(dir.filePath(heldThere), "bezig");
    QProcess otherWriter;
    const QString flock = QStandardPaths::findExecutable("flock");
    if (!flock.isEmpty()) {
        otherWriter.start(flock, {"-o", dir.filePath(heldThere), "sh", "-c", "echo held; read line"});
        ASSERT_TRUE(otherWriter.waitForStarted());
        QByteArray said;
        while (!said.contains("held") && otherWriter.waitForReadyRead(20000))
            said += otherWriter.readAllStandardOutput();
        ASSERT_TRUE(said.contains("held"));
    }

    files::writeAtomically(path, "nieuw");
    QStringList expected = others;
    expected << "klas.zervik" << hardLinked << symbolicLink << folder << heldHere;
    if (!flock.isEmpty())
        expected << heldThere;
    if (givenAway)
        expected << foreign;
    expected.sort();
    EXPECT_EQ(entriesOf(dir.path()), expected);
    EXPECT_EQ(atomicFileBytes(path), "nieuw");
    for (const QString& name : others)
        EXPECT_EQ(atomicFileBytes(dir.filePath(name)), name.toUtf8()) << name.toStdString();
    EXPECT_EQ(atomicFileBytes(dir.filePath(heldHere)), "bezig");

    // Once their writers are gone, the next write removes those as well.
    ::close(holder);
    otherWriter.closeWriteChannel();
    otherWriter.waitForFinished();
    files::writeAtomically(path, "nieuwer");
    expected.removeOne(heldHere);
    expected.removeOne(heldThere);
    EXPECT_EQ(entriesOf(dir.path()), expected);
}

// A write that starts while another one of the same file is under way (a save beside an autosave,
// two windows of one file) removes nothing of it; both commit and the later commit's bytes stay.
TEST(AtomicFile, AWriteBesideAnotherOfTheSameFileLeavesItWhole)
{
    withEitherTemporaryFile([] {
        QTemporaryDir dir;
        const QString path = dir.filePath("klas.zervik");
        files::writeAtomically(path, "oud");
        const QByteArray bytes = patterned(2 * 1024 * 1024 + 7);
        files::AtomicWriter first(path);
        writeInPieces(first, bytes, 1000);
        files::writeAtomically(path, "tweede");
        EXPECT_EQ(atomicFileBytes(path), "tweede");
        first.commit();
        EXPECT_EQ(atomicFileBytes(path), bytes);
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"klas.zervik"});
    });
}
