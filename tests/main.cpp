/*
 * Runs the GoogleTest suite or, when the first argument is one of four flags, plays one role as a
 * child process and returns that role's exit status without starting GoogleTest. Everything runs
 * with a QGuiApplication on the offscreen platform.
 */
#include "tests/support/HeldLockRun.h"
#include "tests/support/KilledExport.h"
#include "tests/support/KilledRun.h"
#include "tests/support/KilledSave.h"

#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Must come before the QGuiApplication constructor, which picks its platform plugin from this
    // variable.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], zv::test::killedRunFlag) == 0)
        return zv::test::runUntilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], zv::test::heldLockFlag) == 0)
        return zv::test::holdLockUntilTold(QString::fromLocal8Bit(argv[2]),
                                           argc == 4 ? std::optional<uid_t>(uid_t(std::atoi(argv[3]))) : std::nullopt);
    if (argc > 1 && qstrcmp(argv[1], zv::test::killedSaveFlag) == 0)
        return zv::test::runSaveUntilKilled(app.arguments().mid(2));
    if (argc > 1 && qstrcmp(argv[1], zv::test::killedExportFlag) == 0)
        return zv::test::runExportUntilKilled(app.arguments().mid(2));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
