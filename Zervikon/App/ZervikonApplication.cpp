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
    if (mayTerminate && !mayTerminate())
        return;
    if (projects)
        projects->prepareToQuit();
    // The record is taken before the review, which may close windows.
    reviewing_ = true;
    bool goOn = DocumentController::shared().reviewUnsavedDocuments();
    // What started during the review's questions holds the quit back as before it; the windows
    // close before anything is let go.
    goOn = goOn && (!mayTerminate || mayTerminate());
    goOn = goOn && (!closeWindows || closeWindows());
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
    // Every window has closed: nothing is left that could keep the event loop from ending.
    quit();
}

} // namespace zv
