// The library file: reading it with every variant checked, and the locked read-modify-write of
// every change.
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileLock.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <functional>
#include <limits>
#include <system_error>

namespace zv::ExamPaperLibrary {

namespace exam_paper_store {

using Error = LibraryError;

// A missing file is read as this default value, so the first change made on it writes version 1,
// the built-in variant as the standard and whatever the change added.
struct Library {
    qint64 version = 1;
    QUuid standard = builtInID();
    QList<ProjectExamPaper> variants;
};

const auto libraryFields = std::tuple{
    req("version", &Library::version),
    req("standard", &Library::standard),
    req("variants", &Library::variants),
};

QString resolved(const std::optional<QString>& location) { return location ? *location : url(); }

// Lower-cases both names by the default locale, so "Toets A" and "toets a" clash; spaces at the
// ends still make a difference.
bool sameName(const QString& a, const QString& b)
{
    const QLocale locale;
    return locale.toLower(a) == locale.toLower(b);
}

// The file as stored, every invariant checked; a library without a file is empty. Any failure is
// unreadableLibrary, and the file is left as it is.
Library read(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Library{};
    try {
        // The size is tested before reading so that an oversized file is not loaded, and again on
        // the bytes because the file may have grown in between.
        if (!info.isFile() || info.size() > maximumLibraryBytes)
            throw Error(Error::Case::unreadableLibrary);
        QByteArray bytes = files::readWhole(path);
        if (bytes.size() > maximumLibraryBytes)
            throw Error(Error::Case::unreadableLibrary);
        Library library;
        json::Document document(std::move(bytes));
        document.read([&](json::Value& root) { readRecord(root, library, libraryFields); });
        if (library.version != 1)
            throw Error(Error::Case::unreadableLibrary);
        // A set drops repeats: ids a, b, a give a set of 2 against a list of 3. The built-in id is
        // refused too, since a lookup by id could not tell the two variants apart.
        QSet<QUuid> ids;
        for (const ProjectExamPaper& paper : library.variants)
            ids.insert(paper.id());
        if (ids.size() != library.variants.size() || ids.contains(builtInID()))
            throw Error(Error::Case::unreadableLibrary);
        // One variant that fails makes the whole library unreadable. The check hashes and opens
        // both PDFs of each variant, so the cost of a read grows with the library.
        for (const ProjectExamPaper& paper : library.variants)
            paper.validated();
        return library;
    } catch (const std::exception&) {
        throw Error(Error::Case::unreadableLibrary);
    }
}

QByteArray encode(const Library& library)
{
    // Estimates the length of the text: four characters for three bytes of PDF, plus 4096 for the
    // rest of a variant. One variant with 3,000,000 PDF bytes gives 256 + 4,000,000 + 4096 =
    // 4,004,352.
    qsizetype size = 256;
    for (const ProjectExamPaper& paper : library.variants)
        size += (paper.originalPDF.size() + paper.logicalPDF.size()) * 4 / 3 + 4096;
    json::Writer writer(std::min<qsizetype>(size, maximumLibraryBytes + 1));
    writeRecord(writer, library, libraryFields);
    return writer.take();
}

// Reads the library under the exclusive lock of its lock file, changes it and writes it back
// atomically; an error of the reading, of the change or of the size writes nothing.
void update(const std::optional<QString>& location, const std::function<void(Library&)>& change)
{
    const QString path = resolved(location);
    files::makeOwnerOnlyFolders(QFileInfo(path).absolutePath());
    // The lock sits on a file of its own because each write replaces the library file. It is held
    // until the function returns, so no other holder of this lock can change the library between
    // the read and the write.
    const files::ExclusiveFileLock lock(path + QStringLiteral(".lock"));
    Library library = read(path);
    change(library);
    const QByteArray bytes = encode(library);
    if (bytes.size() > maximumLibraryBytes)
        throw Error(Error::Case::invalidTemplate);
    files::writeAtomically(path, bytes);
}

void refuseBuiltIn(const QUuid& id)
{
    if (id == builtInID())
        throw Error(Error::Case::protectedVariant);
}

void refuseTakenName(const Library& library, const QUuid& id, const QString& name)
{
    for (const ProjectExamPaper& paper : library.variants)
        if (paper.id() != id && sameName(paper.manifest.displayName, name))
            throw Error(Error::Case::duplicateName);
}

// Adding one to the largest value would overflow a signed integer, which is undefined. The throw
// happens inside a change, so update() does not reach its write.
qint64 nextRevision(qint64 revision)
{
    if (revision >= std::numeric_limits<qint64>::max())
        throw Error(Error::Case::invalidTemplate);
    return revision + 1;
}

} // namespace exam_paper_store

QString url()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw std::system_error(ENOENT, std::generic_category(), "no application data folder");
    return folder + QStringLiteral("/Examenpapier/bibliotheek.json");
}

QList<ProjectExamPaper> variants(const std::optional<QString>& location)
{
    QList<ProjectExamPaper> all{builtInSnapshot()};
    all += exam_paper_store::read(exam_paper_store::resolved(location)).variants;
    return all;
}

QUuid defaultID(const std::optional<QString>& location)
{
    return exam_paper_store::read(exam_paper_store::resolved(location)).standard;
}

ProjectExamPaper defaultSnapshot(const std::optional<QString>& location)
{
    const ProjectExamPaper builtIn = builtInSnapshot();
    exam_paper_store::Library library;
    // The path is resolved inside the try as well, so a missing data folder also ends in the
    // built-in variant.
    try {
        library = exam_paper_store::read(exam_paper_store::resolved(location));
    } catch (const std::exception&) {
        return builtIn;
    }
    // When the standard is the built-in id, or an id that is not stored, the loop finds nothing
    // and the built-in variant is returned.
    for (const ProjectExamPaper& paper : library.variants)
        if (paper.id() == library.standard)
            return paper;
    return builtIn;
}

void store(const ProjectExamPaper& paper, bool replacing, const std::optional<QString>& location)
{
    using namespace exam_paper_store;
    // Checked before update() so that this PDF work is done without holding the lock.
    const ProjectExamPaper valid = paper.validated();
    refuseBuiltIn(valid.id());
    update(location, [&](Library& library) {
        refuseTakenName(library, valid.id(), valid.manifest.displayName);
        for (ProjectExamPaper& stored : library.variants) {
            if (stored.id() != valid.id())
                continue;
            // Without `replacing`, a known id is refused even when its name is new.
            if (!replacing)
                throw Error(Error::Case::duplicateName);
            ProjectExamPaper next = valid;
            // Counts on from the stored revision, not from the one passed in: stored 4 and passed
            // 1 gives 5.
            next.manifest.revision = nextRevision(stored.manifest.revision);
            stored = next;
            return;
        }
        // Reached when no stored variant has the id, with `replacing` too; the variant then keeps
        // its own revision.
        library.variants.append(valid);
    });
}

void rename(const QUuid& id, const QString& name, const std::optional<QString>& location)
{
    using namespace exam_paper_store;
    refuseBuiltIn(id);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw Error(Error::Case::invalidTemplate);
    update(location, [&](Library& library) {
        refuseTakenName(library, id, trimmed);
        for (ProjectExamPaper& stored : library.variants) {
            if (stored.id() != id)
                continue;
            // The digests cover the PDFs and not the name, so a renamed variant still passes
            // validated().
            stored.manifest.displayName = trimmed;
            stored.manifest.revision = nextRevision(stored.manifest.revision);
            return;
        }
        throw Error(Error::Case::invalidTemplate);
    });
}

void remove(const QUuid& id, const std::optional<QString>& location)
{
    using namespace exam_paper_store;
    refuseBuiltIn(id);
    update(location, [&](Library& library) {
        // An unknown id is no error here, unlike in rename().
        library.variants.removeIf([&](const ProjectExamPaper& paper) { return paper.id() == id; });
        if (library.standard == id)
            library.standard = builtInID();
    });
}

void chooseDefault(const QUuid& id, const std::optional<QString>& location)
{
    using namespace exam_paper_store;
    update(location, [&](Library& library) {
        // The built-in id needs its own test because it is never among the stored variants.
        const bool known = id == builtInID() || std::any_of(library.variants.cbegin(), library.variants.cend(),
                                                             [&](const ProjectExamPaper& p) { return p.id() == id; });
        if (!known)
            throw Error(Error::Case::invalidTemplate);
        library.standard = id;
    });
}

} // namespace zv::ExamPaperLibrary
