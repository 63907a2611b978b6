/*
 * Turns the bytes of a project file into a MarkingDocument and back. A read goes through decode,
 * which fills a project and then edits it in a fixed chain of steps, from the version check to the
 * workbook. A write starts at storedProject, which puts the live window placement into a copy of
 * the project, and the preview object encodes that copy. Placement and preview sit behind shared
 * pointers, so copies of a document share them while each has its own project. File and decode
 * errors become ProjectFileError; a refused scan leaves as PDFSupportError.
 */
#include "Zervikon/ProjectFile/MarkingDocument.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileNames.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfRewrite.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Text/ShownText.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/ProjectFile/ProjectDocumentPreview.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/WorkbookImport.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace zv {

QString ProjectFileError::description() const
{
    switch (case_) {
    case Case::corruptFile:
        return QStringLiteral("Het bestand kan niet worden geopend omdat het geen geldig projectbestand is.");
    case Case::missingFile:
        return QStringLiteral("Het bestand “%1” bestaat niet (meer). Misschien is het verplaatst, hernoemd of verwijderd.")
            .arg(text::shownName(fileName_));
    case Case::folder:
        return QStringLiteral("“%1” is een map, geen projectbestand.").arg(text::shownName(fileName_));
    case Case::unreadable:
        return QStringLiteral("Het bestand “%1” kan niet worden gelezen. Misschien heb je geen toestemming om het te "
                              "openen; controleer of je het mag lezen.")
            .arg(text::shownName(fileName_));
    case Case::unsearchableFolder:
        return QStringLiteral("Het bestand “%1” kan niet worden gelezen, omdat je geen toegang hebt tot de map “%2”. Vraag "
                              "toegang tot die map of kopieer het project naar een map van jezelf.")
            .arg(text::shownName(fileName_), text::shownName(QDir::toNativeSeparators(folder_)));
    case Case::undecodableFolder:
        return QStringLiteral("Het bestand “%1” kan niet worden geopend, omdat de naam van de map “%2” tekens bevat die "
                              "Zervikon niet kan lezen. Geef de map een andere naam en open het project opnieuw.")
            .arg(text::shownName(fileName_), text::shownName(QDir::toNativeSeparators(folder_)));
    case Case::undecodableName:
        return QStringLiteral("Het bestand “%1” kan niet worden geopend, omdat de naam tekens bevat die Zervikon niet kan "
                              "lezen. Geef het bestand een andere naam en open het opnieuw.")
            .arg(text::shownName(fileName_));
    case Case::unsupportedScheme:
        return QStringLiteral("Dit project is gemaakt met een versie van Zervikon die dit bestand niet kan lezen.");
    case Case::damaged:
        return QStringLiteral("Het projectbestand is beschadigd of onvolledig en kan niet worden geopend.");
    case Case::unwritable:
        return QStringLiteral("Het project kan niet worden bewaard omdat het een ongeldige waarde bevat.");
    }
    return {};
}

// what_ has to stay the last member: description() runs in the initialiser list and reads case_,
// fileName_ and folder_, which must be filled by then.
ProjectFileError::ProjectFileError(Case c, QString detail, QString fileName, QString folder)
    : case_(c), detail_(std::move(detail)), fileName_(std::move(fileName)), folder_(std::move(folder)),
      what_(description().toStdString())
{
    if (!detail_.isEmpty())
        what_ += " (" + detail_.toStdString() + ")";
}

const char* ProjectFileError::what() const noexcept { return what_.c_str(); }

// Sets up only the two shared parts. decode starts here because the project it reads replaces this
// one, and so it skips loading the default snapshot.
MarkingDocument::MarkingDocument(Fresh)
    : placement_(ProjectWindowPlacement::create()), preview_(std::make_shared<ProjectDocumentPreview>())
{
}

MarkingDocument::MarkingDocument() : MarkingDocument(Fresh{})
{
    project.exportOptions = ProjectExportOptions();
    // A new document opens even if the default snapshot cannot be loaded; it then has no exam
    // paper.
    try {
        project.examPaper = ExamPaperLibrary::defaultSnapshot();
    } catch (const std::exception&) {
        project.examPaper.reset();
    }
}

namespace {

// A class-list row that is really a statistics row of the workbook ("Gemiddelde") and carries
// nothing of the teacher's: no pages, marks, scores, not-attempted marks, status or comments.
bool isStrayStatisticsRow(const Student& s)
{
    if (!ExcelSupport::isStatisticsRowName(s.name))
        return false;
    auto emptyOrAbsent = [](const auto& optionalContainer) {
        return !optionalContainer || optionalContainer->isEmpty();
    };
    return s.pages.isEmpty() && s.marks.isEmpty() && s.scores.isEmpty() && emptyOrAbsent(s.notAttempted) &&
           !s.assignmentStatus && emptyOrAbsent(s.followThroughNotes) && emptyOrAbsent(s.questionNotes) &&
           emptyOrAbsent(s.scoreComments) && (!s.generalComment || s.generalComment->isEmpty());
}

// A stored scan is held to the rule of an import (pdf::withSoundPageTree): a sound one keeps its
// bytes; one whose page tree qpdf and Poppler read differently (stored before imports repaired
// such trees) gets its pages under a flat tree, as many as Poppler shows; one that cannot be
// brought to one count refuses the read with its name. Bytes in which neither reads a page are
// kept as they are.
void holdScansToOnePageCount(Project& p)
{
    for (ScanFile& scan : p.scans) {
        const std::optional<QByteArray> sound = pdf::withSoundPageTree(scan.data());
        if (sound) {
            // A result that still shares its buffer with the scan holds the same bytes, so there
            // is nothing to store.
            if (!sound->isSharedWith(scan.data()))
                scan.setData(*sound);
            continue;
        }
        // Reached when no sound version could be made. The scan passes only if both counts are 0;
        // with 0 and 3 the read stops here.
        if (scan.pageCount() == 0 && pdf::Document::open(scan.data()).pageCount() == 0)
            continue;
        throw PDFSupportError::invalidScan(scan.name);
    }
}

void applyWorkbookStep(Project& p)
{
    if (!p.workbook || p.useGeneratedWorkbookForExport.value_or(false))
        return;
    // Runs before the returns below, so these rows go even when the project has an import mapping
    // or the workbook cannot be imported.
    p.students.removeIf(isStrayStatisticsRow);
    if (p.workbookImportMapping)
        return;
    const bool explicitCategories = p.hasExplicitQuestionCategories.value_or(false);
    // With a norm in place the workbook is imported only to fill missing categories. If one of
    // three questions lacks a category and none were set explicitly, the import runs; once all
    // three have one, it is skipped.
    if (p.provisionalNorm) {
        const bool allCategorised = std::all_of(p.questions.cbegin(), p.questions.cend(),
                                                [](const Question& q) { return q.category.has_value(); });
        if (explicitCategories || p.questions.isEmpty() || allCategorised)
            return;
    }
    ExcelSupport::ImportResult workbook;
    try {
        workbook = ExcelSupport::importWorkbook(*p.workbook);
    } catch (const std::exception&) {
        // A workbook that cannot be imported does not stop the project from opening; norm and
        // categories stay as stored.
        return;
    }
    if (!p.provisionalNorm)
        p.provisionalNorm = workbook.norm;
    // A label listed twice keeps its first category.
    QMap<QString, QString> categories;
    for (const auto& q : workbook.questions)
        if (q.category && !categories.contains(q.number))
            categories.insert(q.number, *q.category);
    // Tested again because a missing norm brings a project with explicit categories this far: it
    // gets the norm, but its categories are left alone.
    if (explicitCategories)
        return;
    for (auto& q : p.questions) {
        if (q.category)
            continue;
        if (auto it = categories.constFind(q.number); it != categories.constEnd())
            q.category = *it;
    }
}

} // namespace

MarkingDocument MarkingDocument::fromData(QByteArray data) { return fromData(std::move(data), Preferences::standard()); }

MarkingDocument MarkingDocument::fromData(QByteArray data, const Preferences& defaults)
{
    return decode(std::move(data), defaults, {});
}

// The version is checked before any step interprets the project, and the workbook step comes last,
// so its test for stray rows sees pages and marks as the migrations left them. An exception from
// any step discards doc: the caller gets a fully read document or none.
MarkingDocument MarkingDocument::decode(QByteArray data, const Preferences& defaults, const ReadProgress& progress)
{
    MarkingDocument doc{Fresh{}};
    try {
        json::Document reader(std::move(data));
        if (progress)
            reader.setProgress(progress);
        Project decoded{};
        reader.read([&](json::Value& root) { Codec<Project>::read(root, decoded); });
        doc.project = std::move(decoded);
    } catch (const DecodeError& e) {
        throw ProjectFileError(ProjectFileError::Case::damaged, QString::fromStdString(e.what()));
    }
    Project& p = doc.project;
    if (p.version != 1 && p.version != 2)
        throw ProjectFileError(ProjectFileError::Case::unsupportedScheme, QStringLiteral("version %1").arg(p.version));
    holdScansToOnePageCount(p);
    if (!p.exportOptions)
        p.exportOptions = ZervikonPreferences::legacyProjectExportOptions(defaults);
    // From here on placement_ holds the live window state; storedProject reads it back when
    // saving.
    doc.placement_->setFrame(p.windowFrame);
    doc.placement_->restore(p.workspaceResume, p.workspacePDFViews);
    if (p.version == 1) {
        // The migration works on a copy, so a refused read leaves nothing half-migrated behind.
        Project migrated = p;
        BookletSupport::migrate(migrated);
        migrated.version = Project::currentVersion;
        p = std::move(migrated);
    }
    for (auto& student : p.students)
        student.migrateCurlOrdering();
    ManualLinkingSets::mergeAssignedSets(p);
    applyWorkbookStep(p);
    return doc;
}

MarkingDocument MarkingDocument::fromFile(const QString& path, const ReadProgress& progress)
{
    // The shares of the bar: reading the bytes, decoding them, the steps after.
    constexpr double readShare = 0.4, decodeShare = 0.55;
    QByteArray bytes;
    try {
        bytes = progress ? files::readWhole(path, [&](double f) { progress(readShare * f); }) : files::readWhole(path);
    } catch (const files::FileError& e) {
        const QFileInfo info(path);
        const bool refused = e.code() == EACCES || e.code() == EPERM;
        // Looked for first: otherwise the file itself would be reported as unreadable, while the
        // permission is missing on a folder above it.
        const QString unsearchable = refused ? files::unsearchableFolderOf(path) : QString();
        if (!unsearchable.isEmpty())
            throw ProjectFileError(ProjectFileError::Case::unsearchableFolder, QString::fromStdString(e.what()),
                                   info.fileName(), unsearchable);
        // Such a folder makes the file look absent, so this has to come before missingFile.
        if (!refused && !info.exists())
            if (const QString folder = files::undecodableFolderOf(path); !folder.isEmpty())
                throw ProjectFileError(ProjectFileError::Case::undecodableFolder, QString::fromStdString(e.what()),
                                       info.fileName(), folder);
        // The first match wins, so the order counts. An undecodable name is tested before
        // existence, since a file that cannot be reached by its name seems to be missing.
        // corruptFile is what remains: something exists at the path, it is no folder and access
        // was not refused, yet reading failed.
        const auto why = info.isDir()                      ? ProjectFileError::Case::folder
                         : refused                         ? ProjectFileError::Case::unreadable
                         : files::hasUndecodableName(path) ? ProjectFileError::Case::undecodableName
                         : !info.exists()                  ? ProjectFileError::Case::missingFile
                                                           : ProjectFileError::Case::corruptFile;
        throw ProjectFileError(why, QString::fromStdString(e.what()), info.fileName());
    }
    if (!progress)
        return fromData(std::move(bytes));
    // Decoding moves the bar from 0.4 to 0.95: halfway it reports 0.4 + 0.55 * 0.5 = 0.675. The
    // last 0.05 is for the steps after the JSON, which report nothing themselves.
    MarkingDocument doc = decode(std::move(bytes), Preferences::standard(),
                                 [&](double f) { progress(readShare + decodeShare * f); });
    progress(1);
    return doc;
}

// The project member is not updated with the window state, so encoding it directly would miss what
// changed in placement_ since the file was opened.
Project MarkingDocument::storedProject() const
{
    Project copy = project;
    copy.windowFrame = placement_->frame();
    copy.workspaceResume = placement_->resume();
    // No views are stored as an absent value, not as an empty map.
    PDFViewMap views = placement_->workspacePDFViews();
    if (views.isEmpty())
        copy.workspacePDFViews.reset();
    else
        copy.workspacePDFViews = std::move(views);
    return copy;
}

// Builds the whole file in memory, unlike writeToFile, which encodes the same project straight
// into the file.
QByteArray MarkingDocument::fileContents() const
{
    try {
        return preview_->encode(storedProject());
    } catch (const EncodeError& e) {
        throw ProjectFileError(ProjectFileError::Case::unwritable, QString::fromStdString(e.what()));
    }
}

// The file is written as it is encoded: its big blobs go into it as Base64 straight from their
// bytes, so the whole text is never held in memory.
void MarkingDocument::writeToFile(const QString& path) const
{
    const Project stored = storedProject();
    files::AtomicWriter file(path);
    try {
        preview_->write(stored, file);
    } catch (const EncodeError& e) {
        throw ProjectFileError(ProjectFileError::Case::unwritable, QString::fromStdString(e.what()));
    }
    // Reached only when the whole project was written. An exception leaves before it, so a failed
    // save does not replace the file at the path.
    file.commit();
}

// Uses a static function and so leaves preview_ untouched, but stores the same window placement as
// a normal save.
void MarkingDocument::writeRecoveryCopy(const QString& path) const
{
    const Project stored = storedProject();
    files::AtomicWriter file(path);
    try {
        ProjectDocumentPreview::writeWithoutPreview(stored, file);
    } catch (const EncodeError& e) {
        throw ProjectFileError(ProjectFileError::Case::unwritable, QString::fromStdString(e.what()));
    }
    file.commit();
}

} // namespace zv
