// The library file: its operations, damaged and oversized files, the lock between processes, and the
// variant a new project starts with.
#include "Platform/Files/AtomicFile.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "tests/support/ExamPaperFixtures.h"
#include "tests/support/PdfBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zv;

namespace exam_paper_store_test {

using Case = ExamPaperLibrary::LibraryError::Case;


// Makes a variant that differs from the others made here in its id and name alone. The import runs
// once, on the first call; later calls copy that base, so a test can make many variants without
// another import. Because the PDFs and their digests are copied together, each result still passes
// the digest check in store().
ProjectExamPaper variant(const QString& name)
{
    static const ProjectExamPaper base = ExamPaperLibrary::imported(QStringLiteral("Basis"), test::blankA4Paper());
    ProjectExamPaper p = base;
    p.manifest.variantID = QUuid::createUuid();
    p.manifest.displayName = name;
    return p;
}

// The names come in library order, built-in variant first, so a test can compare content and order
// at once. An error from variants() passes through to the caller.
QStringList names(const std::optional<QString>& location)
{
    QStringList out;
    for (const ProjectExamPaper& p : ExamPaperLibrary::variants(location))
        out.append(p.manifest.displayName);
    return out;
}

// A file that cannot be opened gives an empty array, just as an empty file does. Callers therefore
// compare the result with content that is not empty.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Plants a file without going through the library: no check of the content, no lock. The folder is
// made first because a new location may not have one yet.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    files::writeAtomically(path, bytes);
}

// Builds the file by hand, so a test can plant what store() would refuse, such as a wrong version
// or one id twice. Ids are written in upper case without braces.
QByteArray libraryJson(const QUuid& standard, const QList<ProjectExamPaper>& variants, qint64 version = 1)
{
    QByteArray json = "{\"version\":" + QByteArray::number(version) + ",\"standard\":\"" +
                      standard.toByteArray(QUuid::WithoutBraces).toUpper() + "\",\"variants\":[";
    // The comma goes before each element except the first: two variants give [a,b], none gives [].
    for (qsizetype i = 0; i < variants.size(); ++i)
        json += (i ? "," : "") + encodeJson(variants[i]);
    return json + "]}";
}

TEST(ExamPaperLibraryStore, WithoutAFileOnlyTheBuiltInVariant)
{
    const QString at = test::temporaryLibraryLocation();
    const ProjectExamPaper builtIn = ExamPaperLibrary::builtInSnapshot();
    const QList<ProjectExamPaper> all = ExamPaperLibrary::variants(at);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0], builtIn);
    EXPECT_EQ(ExamPaperLibrary::defaultID(at), ExamPaperLibrary::builtInID());
    EXPECT_EQ(ExamPaperLibrary::defaultSnapshot(at), builtIn);
    // Reading must leave the disk alone: the four queries above may not create the file.
    EXPECT_FALSE(QFileInfo::exists(at));
}

TEST(ExamPaperLibraryStore, StoreKeepsNamesUniqueAndRaisesRevisions)
{
    const QString at = test::temporaryLibraryLocation();
    const ProjectExamPaper a = variant(QStringLiteral("Toetspapier"));
    // The second argument chooses between adding (false) and replacing the variant with the same
    // id (true).
    ExamPaperLibrary::store(a, false, at);
    EXPECT_EQ(names(at), (QStringList{"Generiek examenpapier", "Toetspapier"}));
    // Folder for the owner only, lock file beside the store.
    EXPECT_EQ(QFileInfo(QFileInfo(at).absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // The two-process test below locks this same path, so the suffix has to match the one the
    // library uses.
    EXPECT_TRUE(QFileInfo::exists(at + ".lock"));

    // Names are compared without regard to case. Adding the same variant again fails on its name
    // too, which is why the next line expects the same error.
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::store(variant("TOETSPAPIER"), false, at); }), Case::duplicateName);
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::store(a, false, at); }), Case::duplicateName);
    // Names as given: a trailing space makes another name.
    const ProjectExamPaper spaced = variant(QStringLiteral("Toetspapier "));
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::store(spaced, false, at); }), std::nullopt);

    // Replacing a variant under its own name in other letters is no clash: its own stored entry is
    // left out of the comparison.
    ProjectExamPaper edited = a;
    edited.manifest.displayName = QStringLiteral("TOETSPAPIER");
    edited.manifest.revision = 40; // the stored revision counts, not this one
    edited.manifest.logicalPages[0].scoreGuideX = 0.5;
    ExamPaperLibrary::store(edited, true, at);
    const QList<ProjectExamPaper> all = ExamPaperLibrary::variants(at);
    // Built-in, edited and spaced. The edited variant keeps its place at index 1 instead of moving
    // to the end.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1].manifest.displayName, QStringLiteral("TOETSPAPIER"));
    // The import gave revision 1 and the replacement counts on from there: 1 + 1 = 2, not 41.
    EXPECT_EQ(all[1].manifest.revision, 2);
    EXPECT_DOUBLE_EQ(all[1].manifest.logicalPages[0].scoreGuideX, 0.5);

    // Replacing a variant that is not stored appends it.
    ExamPaperLibrary::store(variant(QStringLiteral("Nieuw")), true, at);
    EXPECT_EQ(names(at).last(), QStringLiteral("Nieuw"));

    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::store(ExamPaperLibrary::builtInSnapshot(), true, at); }),
              Case::protectedVariant);
    // store() checks the variant itself before writing, so a manifest of another version never
    // reaches the file.
    ProjectExamPaper broken = variant(QStringLiteral("Kapot"));
    broken.manifest.version = 2;
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::store(broken, false, at); }), Case::invalidTemplate);
}

TEST(ExamPaperLibraryStore, RenameRemoveAndChooseTheStandard)
{
    const QString at = test::temporaryLibraryLocation();
    const ProjectExamPaper a = variant(QStringLiteral("A")), b = variant(QStringLiteral("B"));
    ExamPaperLibrary::store(a, false, at);
    ExamPaperLibrary::store(b, false, at);

    // The name is trimmed before it is stored, line breaks included. Unlike store(), which kept a
    // trailing space above, rename() does not take the name as given.
    ExamPaperLibrary::rename(a.id(), QStringLiteral("  Herkansing \n"), at);
    EXPECT_EQ(names(at), (QStringList{"Generiek examenpapier", "Herkansing", "B"}));
    // A new name counts as a change of the variant, so the revision goes from 1 to 2.
    EXPECT_EQ(ExamPaperLibrary::variants(at)[1].manifest.revision, 2);
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::rename(b.id(), QStringLiteral("herkansing"), at); }), Case::duplicateName);
    // Nothing is left of this name after trimming, and an empty name is refused.
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::rename(a.id(), QStringLiteral("   "), at); }), Case::invalidTemplate);
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::rename(ExamPaperLibrary::builtInID(), "X", at); }), Case::protectedVariant);
    // An unknown id is an error for rename() and chooseDefault(), while remove() below accepts it
    // quietly.
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::rename(QUuid::createUuid(), "X", at); }), Case::invalidTemplate);

    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::chooseDefault(QUuid::createUuid(), at); }), Case::invalidTemplate);
    ExamPaperLibrary::chooseDefault(b.id(), at);
    EXPECT_EQ(ExamPaperLibrary::defaultID(at), b.id());
    EXPECT_EQ(ExamPaperLibrary::defaultSnapshot(at).id(), b.id());

    ExamPaperLibrary::remove(QUuid::createUuid(), at); // not stored: no error, nothing changes
    EXPECT_EQ(names(at).size(), 3);
    EXPECT_EQ(ExamPaperLibrary::defaultID(at), b.id());
    // The variant removed here is the standard one. The standard must then fall back to the
    // built-in id, or the file would name a variant it no longer holds.
    ExamPaperLibrary::remove(b.id(), at);
    EXPECT_EQ(names(at), (QStringList{"Generiek examenpapier", "Herkansing"}));
    EXPECT_EQ(ExamPaperLibrary::defaultID(at), ExamPaperLibrary::builtInID());
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::remove(ExamPaperLibrary::builtInID(), at); }), Case::protectedVariant);
    // The built-in variant cannot be stored, renamed or removed, but it can be chosen as the
    // standard.
    ExamPaperLibrary::chooseDefault(ExamPaperLibrary::builtInID(), at);
    EXPECT_EQ(ExamPaperLibrary::defaultSnapshot(at), ExamPaperLibrary::builtInSnapshot());
}

TEST(ExamPaperLibraryStore, DamagedFileIsReportedAndNeverOverwritten)
{
    const ProjectExamPaper a = variant(QStringLiteral("A"));
    ProjectExamPaper tampered = variant(QStringLiteral("T"));
    // One extra byte with the digest left as it was: the PDF no longer matches the SHA-256 in its
    // manifest.
    tampered.logicalPDF.append('\n');
    ProjectExamPaper builtInCopy = a;
    builtInCopy.manifest.variantID = ExamPaperLibrary::builtInID();
    const QUuid builtIn = ExamPaperLibrary::builtInID();
    // Each entry breaks one rule of the file and is otherwise well formed, except the last, which
    // stops in the middle of the JSON.
    const struct {
        const char* what;
        QByteArray json;
    } cases[] = {
        {"version 2", libraryJson(builtIn, {a}, 2)},
        {"an id twice", libraryJson(builtIn, {a, a})},
        {"the built-in id stored", libraryJson(builtIn, {builtInCopy})},
        {"a digest that no longer matches", libraryJson(builtIn, {tampered})},
        {"no standard", "{\"version\":1,\"variants\":[]}"},
        {"not JSON", "{\"version\":1,"},
    };
    // Each case gets a location of its own, so no file or lock is left over from the case before.
    for (const auto& c : cases) {
        const QString at = test::temporaryLibraryLocation();
        writeFile(at, c.json);
        EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::variants(at); }), Case::unreadableLibrary) << c.what;
        EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::defaultID(at); }), Case::unreadableLibrary) << c.what;
        // A change has to read the file before it can write. When that read fails the change must
        // stop, since writing a new list would wipe out whatever could still be rescued.
        EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::store(variant("Nieuw"), false, at); }), Case::unreadableLibrary) << c.what;
        EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::chooseDefault(builtIn, at); }), Case::unreadableLibrary) << c.what;
        // Compared byte for byte, after both a store and a choice of standard have been tried.
        EXPECT_EQ(bytesOf(at), c.json) << c.what;
        // The one call here that does not report the damage: it falls back to the built-in
        // variant, so that a new project can still be made.
        EXPECT_EQ(ExamPaperLibrary::defaultSnapshot(at).id(), builtIn) << c.what;
    }
    EXPECT_EQ(ExamPaperLibrary::LibraryError(Case::unreadableLibrary).description(),
              QStringLiteral("De bibliotheek met examenpapier kon niet worden gelezen. De bestaande bestanden zijn "
                             "behouden."));
    EXPECT_EQ(ExamPaperLibrary::LibraryError(Case::invalidPDF).description(),
              QStringLiteral("Kies een geldige, onbeveiligde pdf met maximaal 50 pagina\u2019s en 20 MB."));
}

TEST(ExamPaperLibraryStore, FilesOverTheCapAreNeitherReadNorWritten)
{
    // A file one byte over 200 MiB (sparse, so nothing is written to disk) is not read.
    const QString big = test::temporaryLibraryLocation();
    writeFile(big, "{}");
    // resize() lengthens the file without writing the added bytes.
    ASSERT_TRUE(QFile(big).resize(ExamPaperLibrary::maximumLibraryBytes + 1));
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::variants(big); }), Case::unreadableLibrary);

    // A change whose file would pass the cap fails and leaves the old file. Four variants of a
    // 20 MB paper (each PDF twice in Base64) come to some 213 MB.
    test::PdfPage page = test::a4Page();
    // One byte per sample: 4975 × 4000 = 19,900,000, just under the limit for a PDF.
    QByteArray samples(19'900'000, Qt::Uninitialized); // noise, which no rewrite compresses
    // A fixed seed gives the same noise, and so the same sizes, in every run.
    QRandomGenerator noise(47);
    // fillRange() counts 32-bit words, not bytes: 19,900,000 / 4 = 4,975,000, with no remainder
    // left unfilled.
    noise.fillRange(reinterpret_cast<quint32*>(samples.data()), samples.size() / 4);
    page.images.append(test::PdfImage{samples, 4975, 4000, true, false, QRectF(0, 0, 595, 842)});
    const ProjectExamPaper heavy = ExamPaperLibrary::imported(QStringLiteral("Zwaar 1"), test::buildPdf({page}));
    ASSERT_LE(heavy.originalPDF.size(), ExamPaperLibrary::maximumPDFBytes);
    // Each PDF of about 19.9 MB grows by a third in Base64 and is stored twice, so a variant takes
    // about 53 MB. Three come to some 159 MB, below the cap of 209.7 MB; the fourth goes past it.
    QList<ProjectExamPaper> three;
    for (int i = 1; i <= 3; ++i) {
        ProjectExamPaper v = heavy;
        v.manifest.variantID = QUuid::createUuid();
        v.manifest.displayName = QStringLiteral("Zwaar %1").arg(i);
        three.append(v);
    }
    const QString at = test::temporaryLibraryLocation();
    const QByteArray json = libraryJson(ExamPaperLibrary::builtInID(), three);
    writeFile(at, json);
    ProjectExamPaper fourth = heavy;
    fourth.manifest.variantID = QUuid::createUuid();
    fourth.manifest.displayName = QStringLiteral("Zwaar 4");
    // The old file is still readable, so the error is about the new variant and not about the
    // library.
    EXPECT_EQ(test::libraryErrorOf([&] { ExamPaperLibrary::store(fourth, false, at); }), Case::invalidTemplate);
    // Comparing digests keeps a failure message short; the contents themselves run to some 159 MB.
    EXPECT_EQ(ExamPaperLibrary::digest(bytesOf(at)), ExamPaperLibrary::digest(json));
}

// A child process holds the lock and stores its own variant after the parent's change has started
// to wait; the parent's wait is interrupted by signals. Both changes end in the file.
TEST(ExamPaperLibraryStore, ChangesOfTwoProcessesWaitForEachOther)
{
    const QString at = test::temporaryLibraryLocation();
    // This first store also makes the folder, which the child needs for its lock file and its
    // temporary file.
    ExamPaperLibrary::store(variant(QStringLiteral("Eerst")), false, at);
    const ProjectExamPaper first = ExamPaperLibrary::variants(at)[1];
    const ProjectExamPaper childs = variant(QStringLiteral("Van het kind"));
    const ProjectExamPaper parents = variant(QStringLiteral("Van de ouder"));

    // Everything the child needs is made before the fork: it only makes system calls.
    const QByteArray childFile = libraryJson(ExamPaperLibrary::builtInID(), {first, childs});
    const QByteArray lockPath = QFile::encodeName(at + ".lock");
    const QByteArray tempPath = QFile::encodeName(at + ".child");
    const QByteArray filePath = QFile::encodeName(at);
    // One pipe for each direction: the child reports on "locked" that it holds the lock, the
    // parent tells it on "go" to continue.
    int locked[2], go[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // flock() works between processes only when both open the same file, so this has to be the
        // library's own lock file.
        const int fd = ::open(lockPath.constData(), O_WRONLY | O_CREAT, 0600);
        // Each step of the child has its own exit code, 2 to 4, so the status tells where it
        // failed. _exit() skips the exit handlers and buffers copied from the parent.
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(2);
        char c = 'L';
        // The byte is written after the lock is taken. The read then blocks, with the lock held,
        // until the parent sends its byte.
        if (write(locked[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
            _exit(3);
        // Written beside the library and then renamed over it, so the file is replaced in one
        // step.
        const int out = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || write(out, childFile.constData(), size_t(childFile.size())) != childFile.size() || close(out) != 0 ||
            rename(tempPath.constData(), filePath.constData()) != 0)
            _exit(4);
        _exit(0); // closing the lock file releases the lock
    }
    char c = 0;
    // Without this wait the parent's store could take the lock first, and nothing would have to
    // wait.
    ASSERT_EQ(read(locked[0], &c, 1), 1);

    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a blocked flock returns EINTR
    struct sigaction previous {};
    sigaction(SIGUSR1, &action, &previous);

    // The flag is atomic because the loop below reads it while the thread runs. The error needs no
    // such care: it is read after join().
    std::atomic<bool> done = false;
    std::optional<Case> error;
    std::thread waiter([&] {
        error = test::libraryErrorOf([&] { ExamPaperLibrary::store(parents, false, at); });
        done = true;
    });
    // At most 20 signals, 2 ms apart, so about 40 ms of interruptions. pthread_kill() sends them
    // to the waiting thread and not to just any thread of the process.
    for (int i = 0; i < 20 && !done; ++i) {
        pthread_kill(waiter.native_handle(), SIGUSR1);
        usleep(2000);
    }
    EXPECT_FALSE(done); // the child still holds the lock
    c = 'G';
    ASSERT_EQ(write(go[1], &c, 1), 1);
    waiter.join();
    int status = 0;
    waitpid(child, &status, 0);
    // Put back after the waiter has ended. With the default action, SIGUSR1 would end the whole
    // process.
    sigaction(SIGUSR1, &previous, nullptr);
    for (const int fd : {locked[0], locked[1], go[0], go[1]})
        close(fd);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(error, std::nullopt);
    // All three stored names prove that the parent read the file after it got the lock. Had it
    // read earlier, its write would have dropped the child's variant.
    EXPECT_EQ(names(at), (QStringList{"Generiek examenpapier", "Eerst", "Van het kind", "Van de ouder"}));
}

TEST(ExamPaperLibraryStore, NewProjectStartsWithTheStandardVariant)
{
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // The library's default location follows this variable, so the calls below without a location
    // work inside the temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    // Stops the test before it writes anything if the location is not in the temporary folder.
    ASSERT_TRUE(ExamPaperLibrary::url().startsWith(home.path()));

    EXPECT_EQ(MarkingDocument().project.examPaper, ExamPaperLibrary::builtInSnapshot());
    const ProjectExamPaper own = variant(QStringLiteral("Schoolpapier"));
    ExamPaperLibrary::store(own, false);
    ExamPaperLibrary::chooseDefault(own.id());
    EXPECT_EQ(MarkingDocument().project.examPaper, own);
    // A library that cannot be read gives the built-in variant, and nothing is shown.
    writeFile(ExamPaperLibrary::url(), "kapot");
    // The content is no JSON, so this goes through the same fallback of defaultSnapshot() as in
    // the damaged-file test.
    EXPECT_EQ(MarkingDocument().project.examPaper, ExamPaperLibrary::builtInSnapshot());

    // A null value means the variable was not set, which differs from set but empty, so it is
    // removed again and not set to an empty text.
    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
}

} // namespace exam_paper_store_test
