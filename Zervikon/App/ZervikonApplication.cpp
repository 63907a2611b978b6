#include "Zervikon/App/ZervikonApplication.h"

#include "Platform/Memory/MemoryPolicy.h"

#include "Platform/Document/DocumentController.h"
#include "Zervikon/Session/ProjectSession.h"

namespace zv {

ZervikonApplication::ZervikonApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    memory::returnBigBlocksWhenFreed();
    memory::keepReturningFreeMemory();
    setQuitOnLastWindowClosed(false);
}

ZervikonApplication* ZervikonApplication::instance() { return qobject_cast<ZervikonApplication*>(QCoreApplication::instance()); }

void ZervikonApplication::terminate(QObject*)
{
    if (reviewing_)
        return;
    if (projects)
        projects->prepareToQuit();
    // The record is taken before the review, which may close windows.
    reviewing_ = true;
    const bool goOn = DocumentController::shared().reviewUnsavedDocuments();
    replyToApplicationShouldTerminate(goOn);
}

void ZervikonApplication::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!shouldTerminate && projects)
        projects->cancelQuit();
    reviewing_ = false;
    if (!shouldTerminate)
        return;
    Q_EMIT willTerminate();
    quit();
}

} // namespace zv
