#pragma once
// A project window over a project of its own, in the link step: the window as the app builds it,
// on fakes of the services, shown on the platform. `open()` shows it and mounts the step.
#include "Platform/Accessibility/Motion.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/WindowServices.h"

#include <QTest>

namespace zv::test {

// The local model's offer answered "Herken zonder Qwen".
inline std::function<std::optional<int>(const WindowAlert&)> recognizeWithoutQwen()
{
    return [](const WindowAlert& alert) -> std::optional<int> {
        for (int i = 0; i < alert.buttons.size(); ++i)
            if (alert.buttons[i].title == QStringLiteral("Herken zonder Qwen"))
                return i;
        return std::nullopt;
    };
}

inline MarkingDocument documentOf(const Project& project)
{
    MarkingDocument value;
    value.project = project;
    return value;
}

struct LinkStepWindow {
    // `reduceMotion` puts the canvas's glides in place at once.
    explicit LinkStepWindow(const Project& project, bool reduceMotion = false)
        : document(documentOf(project)), window(context(reduceMotion))
    {
        services.alerts.choose = recognizeWithoutQwen();
        window.resize(1366, 860);
    }
    ~LinkStepWindow() { window.prepareToClose(); }

    // Shows the window in the link step; false when it did not come on screen.
    bool open()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        controller().selectWorkStepNow(WorkStep::linking);
        return pane() != nullptr;
    }
    ContentView* content() const { return window.content(); }
    ProjectWindowController& controller() const { return window.content()->controller(); }
    LinkStepPane* pane() const
    {
        return dynamic_cast<LinkStepPane*>(window.findChild<QWidget*>(QStringLiteral("step-pane-linking")));
    }

    WindowServices services;
    ProjectDocument document;
    ProjectMainWindow window;

private:
    ProjectWindowContext context(bool reduceMotion)
    {
        services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, reduceMotion);
        return services.contextFor(document);
    }
};

} // namespace zv::test
