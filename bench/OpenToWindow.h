#pragma once
// Opening a project file in the app's document layer up to its usable window, measured in a
// process of its own (offscreen unless a platform is set).
#include <QString>

namespace zv::bench {

struct OpenToWindowTimes {
    double windowMs = 0;   // from the open request to a shown, painted project window
    double progressMs = -1; // from the open request to the task panel showing the read (-1: never shown)
    double cpuMs = 0;      // CPU time of the process over the same span
};

// Runs one open of `path` in a fresh app; argc/argv make the application object.
OpenToWindowTimes openToWindow(int& argc, char** argv, const QString& path);

} // namespace zv::bench
