// zervikon-make-class: writes a project file of a class folder (leerlingen.xlsx, truth.json,
// scans-a4.pdf, toets.pdf, uitwerkingen.pdf): the pupils of the class workbook, the questions of
// the truth file, the A4 scans, the test and its worked solutions embedded, nothing assigned or
// graded yet.
//
//   zervikon-make-class [CLASS_FOLDER] OUTPUT.zervik
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Spreadsheet/WorkbookImport.h"
#include "tests/support/ClassResults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cstdio>
#include <exception>

using namespace zv;

namespace {

std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

int fail(const QString& message)
{
    std::fprintf(stderr, "zervikon-make-class: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 1)
        args.prepend(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    if (args.size() != 2 || args[0].startsWith(u'-')) {
        std::fprintf(stderr, "usage: zervikon-make-class [CLASS_FOLDER] OUTPUT.zervik\n"
                             "  CLASS_FOLDER defaults to %s\n", ZERVIKON_SHARED_DATA "/klas-4b");
        return 2;
    }
    const QString folder = args[0], output = args[1];
    if (!output.endsWith(QLatin1String(".zervik")))
        return fail(QStringLiteral("the output file must end in .zervik: %1").arg(output));

    const auto workbook = readWhole(folder + "/leerlingen.xlsx");
    const auto scans = readWhole(folder + "/scans-a4.pdf");
    const auto exercise = readWhole(folder + "/toets.pdf");
    const auto solution = readWhole(folder + "/uitwerkingen.pdf");
    for (const auto& [bytes, name] : {std::pair{&workbook, "leerlingen.xlsx"}, std::pair{&scans, "scans-a4.pdf"},
                                      std::pair{&exercise, "toets.pdf"}, std::pair{&solution, "uitwerkingen.pdf"}})
        if (!*bytes)
            return fail(QStringLiteral("cannot read %1/%2").arg(folder, QLatin1String(name)));
    // The questions, class name and title of the truth file, with their categories.
    Project project = test::gradedClassFromTruth(folder + "/truth.json");
    if (project.questions.isEmpty())
        return fail(QStringLiteral("cannot read the questions of %1/truth.json").arg(folder));

    ExcelSupport::ImportResult imported;
    try {
        imported = ExcelSupport::importWorkbook(*workbook);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("cannot read the class list %1/leerlingen.xlsx: %2").arg(folder, QString::fromUtf8(e.what())));
    }
    if (imported.students.isEmpty())
        return fail(QStringLiteral("the class list %1/leerlingen.xlsx names no pupils").arg(folder));
    // The pupils as the class list names them, before any grading.
    project.students.clear();
    for (Student s : imported.students) {
        s.scores.clear();
        s.notAttempted.reset();
        project.students.append(s);
    }
    project.workbook = *workbook;
    project.workbookName = QStringLiteral("leerlingen.xlsx");
    project.workbookImportMapping = imported.exportMapping;
    project.hasExplicitQuestionCategories = true;
    project.provisionalNorm = imported.norm;
    project.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scans-a4.pdf"), *scans));
    project.exercise = exercise;
    project.solution = solution;

    MarkingDocument document;
    document.project = project;
    try {
        document.writeToFile(output);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("cannot write %1: %2").arg(output, QString::fromUtf8(e.what())));
    }
    std::printf("%s: %lld pupils, %lld questions, %lld scan file, %lld bytes\n", qPrintable(output),
                qlonglong(project.students.size()), qlonglong(project.questions.size()), qlonglong(project.scans.size()),
                qlonglong(QFileInfo(output).size()));
    return 0;
}
