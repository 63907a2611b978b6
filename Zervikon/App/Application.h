#pragma once

namespace zv {

// Runs the application: the Qt application object, the project windows and their menus.
int runApplication(int argc, char** argv);

} // namespace zv
