// zervikon-make-class: writes a project file of a class folder (leerlingen.xlsx, truth.json,
// scans-a4.pdf, toets.pdf, uitwerkingen.pdf): the pupils of the class workbook, the questions of
// the truth file, the A4 scans, the test and its worked solutions embedded, nothing assigned or
// graded yet.
//
//   zervikon-make-class [CLASS_FOLDER] OUTPUT.zervik
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "tests/support/ClassProject.h"

#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>

using namespace zv;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "zervikon-make-class: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A new project draws the built-in exam paper, which needs fonts: a GUI application, on no
    // display unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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

    Project project;
    try {
        project = test::unassignedClassProject(folder);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }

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
