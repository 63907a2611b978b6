/*
 * Drives a real document controller, on fake presenter and window services, through open, change
 * and autosave, and then keeps its event loop running. The open callback makes the change, and a
 * timer watches for the recovery copy that results from it.
 */
#include "tests/support/KilledRun.h"

#include "Platform/Document/DocumentController.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Fakes.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace zv::test {

int runUntilKilled(const QString& projectPath, const QString& recoveryFolder)
{
    ScopedPreferences prefs;
    // Declared before the controller, which is given their addresses: locals are destroyed in
    // reverse order, so both outlive it.
    FakePresenter presenter;
    FakeWindowing windowing;
    DocumentController controller;
    controller.setType(ProjectDocument::documentType());
    controller.setPresenter(&presenter);
    controller.setWindowing(&windowing);
    controller.setRecoveryFolder(recoveryFolder);
    controller.setAutosaveDelay(std::chrono::milliseconds(50));
    controller.openDocument(projectPath, true, [](const DocumentController::OpenResult& r) {
        auto* document = qobject_cast<ProjectDocument*>(r.document);
        if (!document) {
            QCoreApplication::exit(2);
            return;
        }
        MarkingDocument changed = document->value();
        changed.project.className = killedRunClassName;
        document->write(changed);
    });
    const QString copy = controller.recoveryStore().copyPath(RecoveryStore::keyForPath(projectPath));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The copy's existence shows that the autosave has run, so "ready" cannot come before
        // there is something to recover. The timer stops first, which keeps the word to one line.
        if (!QFile::exists(copy))
            return;
        poll.stop();
        std::puts("ready");
        std::fflush(stdout);
    });
    poll.start(10);
    return QCoreApplication::exec();
}

} // namespace zv::test
