/*
 * Runs a real export of two small PDFs with a hook on its move steps; the hook freezes the process
 * at the step that the arguments name. The argument list is both built and parsed here, the parser
 * getting it without the leading flag.
 */
#include "tests/support/KilledExport.h"

#include "Zervikon/Workflow/PDFExportFiles.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace zv::test {

QByteArray killedExportBytes(int file) { return "%PDF-1.4\n% killed export, file " + QByteArray::number(file) + "\n"; }

QStringList killedExportArguments(const KilledExport& run)
{
    return {QString::fromLatin1(killedExportFlag), run.folder,
            run.claimed ? QStringLiteral("claimed") : QStringLiteral("moved"), QString::number(run.file)};
}

int runExportUntilKilled(const QStringList& arguments)
{
    if (arguments.size() != 3)
        return 2;
    const PDFExportFiles::MoveStep stop =
        arguments[1] == QLatin1String("claimed") ? PDFExportFiles::MoveStep::claimed : PDFExportFiles::MoveStep::moved;
    const int file = arguments[2].toInt();
    int reached = 0;
    PDFExportFiles::setMoveStepForTesting([&](PDFExportFiles::MoveStep step, const QString&) {
        // Steps of the other kind return before the count goes up: with "moved" and 2, the first
        // move passes and the second one stops.
        if (step != stop || ++reached != file)
            return;
        std::puts("stopped");
        // Output to a pipe is buffered, and the endless pause below would leave the word unsent.
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    const QList<PDFExportFiles::Item> items{{QStringLiteral("klas 3a.pdf"), [] { return killedExportBytes(1); }},
                                            {QStringLiteral("klas 3b.pdf"), [] { return killedExportBytes(2); }}};
    try {
        PDFExportFiles::save(items, QStringLiteral("Nagekeken leerlingwerk.pdf"), arguments[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot export: %s\n", e.what());
        return 1;
    }
    std::puts("exported");
    return 0;
}

} // namespace zv::test
