/*
 * Turns the files of a class folder into projects at different stages of the work.
 * classProjectFromData takes graded pupils from the truth file and hands them their scan pages.
 * unassignedClassProject takes the questions and titles from that file but the pupils from the
 * workbook, and assignedClassProject starts from its result and assigns the sets. Sets are matched
 * to pupils by exact name. The first function reports unreadable files with an empty project, the
 * other two with an exception.
 */
#include "tests/support/ClassProject.h"

#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Spreadsheet/WorkbookImport.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "tests/support/ClassResults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace zv::test {

namespace {
// nullopt means the file could not be opened; an empty file gives an empty array.
std::optional<QByteArray> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
} // namespace

Project classProjectFromData(const QString& folder)
{
    Project p = gradedClassFromTruth(folder + "/truth.json");
    const auto truth = read(folder + "/truth.json");
    const auto scans = read(folder + "/scans-a4.pdf");
    p.exercise = read(folder + "/toets.pdf");
    p.solution = read(folder + "/uitwerkingen.pdf");
    // Everything is checked before truth and scans are dereferenced. gradedClassFromTruth shows a
    // failure only by an empty project, hence the test on students.
    if (p.students.isEmpty() || !truth || !scans || !p.exercise || !p.solution)
        return {};
    // A fixed identity, so that two reads give equal projects.
    const ScanFile scan(QUuid("{4b4b4b4b-0000-4000-8000-00000000a4a4}"), "scans-a4.pdf", *scans);
    p.scans.append(scan);
    for (const QJsonValue& set : QJsonDocument::fromJson(*truth).object()["sets"].toArray()) {
        if (set["file"].toString() != QLatin1String("scans-a4.pdf"))
            continue;
        for (Student& s : p.students)
            if (s.name == set["pupil"].toString()) {
                // The pages are added to those the pupil already has, so a pupil named in two sets
                // keeps both.
                QList<PageRef> pages = s.pages;
                for (const QJsonValue& index : set["pages"].toArray())
                    pages.append(PageRef{scan.id, index.toInteger()});
                s.setPages(pages);
            }
    }
    return p;
}

Project unassignedClassProject(const QString& folder, const QStringList& scanFiles)
{
    const auto need = [&](const QString& name) {
        const auto bytes = read(folder + u'/' + name);
        if (!bytes)
            throw std::runtime_error(QStringLiteral("cannot read %1/%2").arg(folder, name).toStdString());
        return *bytes;
    };
    const QByteArray workbook = need(QStringLiteral("leerlingen.xlsx"));
    // The questions, class name and title of the truth file, with their categories.
    Project project = gradedClassFromTruth(folder + "/truth.json");
    if (project.questions.isEmpty())
        throw std::runtime_error(QStringLiteral("cannot read the questions of %1/truth.json").arg(folder).toStdString());
    ExcelSupport::ImportResult imported;
    try {
        imported = ExcelSupport::importWorkbook(workbook);
    } catch (const std::exception& e) {
        throw std::runtime_error(QStringLiteral("cannot read the class list %1/leerlingen.xlsx: %2")
                                     .arg(folder, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    if (imported.students.isEmpty())
        throw std::runtime_error(QStringLiteral("the class list %1/leerlingen.xlsx names no pupils").arg(folder).toStdString());
    // The pupils as the class list names them, before any grading.
    project.students.clear();
    // The truth file's graded pupils were dropped just above; scores that the workbook itself may
    // bring are cleared as well.
    for (Student s : imported.students) {
        s.scores.clear();
        s.notAttempted.reset();
        project.students.append(s);
    }
    project.workbook = workbook;
    project.workbookName = QStringLiteral("leerlingen.xlsx");
    project.workbookImportMapping = imported.exportMapping;
    project.hasExplicitQuestionCategories = true;
    project.provisionalNorm = imported.norm;
    // Scans keep the order of scanFiles; assignedClassProject relies on this when it takes the
    // first scan.
    for (const QString& name : scanFiles)
        project.scans.append(BookletSupport::importScan(name, need(name)));
    project.exercise = need(QStringLiteral("toets.pdf"));
    project.solution = need(QStringLiteral("uitwerkingen.pdf"));
    return project;
}

Project assignedClassProject(const QString& folder, const QString& scanFile)
{
    Project project = unassignedClassProject(folder, {scanFile});
    const auto truth = read(folder + "/truth.json");
    if (!truth)
        throw std::runtime_error(QStringLiteral("cannot read %1/truth.json").arg(folder).toStdString());
    // There is a first scan at this point: one file name was passed in, and an unreadable file has
    // already thrown.
    const QUuid scan = project.scans.front().id;
    for (const QJsonValue& set : QJsonDocument::fromJson(*truth).object()["sets"].toArray()) {
        if (set["file"].toString() != scanFile)
            continue;
        QList<PageRef> pages;
        for (const QJsonValue& index : set["pages"].toArray())
            pages.append(PageRef{scan, index.toInteger()});
        // A set whose pupil is not in the workbook is passed over without an error.
        for (const Student& s : project.students)
            if (s.name == set["pupil"].toString()) {
                WorkflowActions::assignPages(project, pages, s.id);
                // Leaving at once matters, since assignPages is handed the project whose pupil
                // list this loop is walking.
                break;
            }
    }
    return project;
}

QByteArray classFile(const QString& name)
{
    // The macro has to expand to a string literal, as it is joined to the folder name at compile
    // time.
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace zv::test
