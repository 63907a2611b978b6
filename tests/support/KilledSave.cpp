/*
 * Loads a project and writes it over another path, with a flushed word on standard output before
 * and after, so that a parent process can time its kill. The arguments are built and parsed here
 * and must stay in the same order: source, target, kind of temporary file, stopping point.
 */
#include "tests/support/KilledSave.h"

#include "Platform/Files/AtomicFile.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace zv::test {

namespace {

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

// A handled signal makes pause return, hence the loop.
[[noreturn]] void waitToBeKilled()
{
    for (;;)
        ::pause();
}

} // namespace

QStringList killedSaveArguments(const KilledSave& save)
{
    return {QString::fromLatin1(killedSaveFlag), save.source, save.target,
            save.namedTemporaryFile ? QStringLiteral("named") : QStringLiteral("unnamed"),
            save.stopBeforeRename ? QStringLiteral("stop-before-rename") : QStringLiteral("through")};
}

int runSaveUntilKilled(const QStringList& arguments)
{
    if (arguments.size() != 4)
        return 2;
    files::setUnnamedTemporaryFilesForTesting(arguments[2] != QLatin1String("named"));
    if (arguments[3] == QLatin1String("stop-before-rename"))
        files::setBeforeRenameForTesting([] {
            say("renaming");
            waitToBeKilled();
        });
    try {
        const MarkingDocument document = MarkingDocument::fromFile(arguments[0]);
        // Said after the load, so a kill timed on this word falls in the write and not in the
        // read.
        say("saving");
        document.writeToFile(arguments[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot save: %s\n", e.what());
        return 1;
    }
    say("saved");
    waitToBeKilled();
}

} // namespace zv::test
