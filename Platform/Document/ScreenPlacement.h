#pragma once
// Where a window of its own opens: on the screen the teacher works on (the active window's, else
// the one under the pointer, else the primary), centred in its visible area, and never past its
// edges.
class QRect;
class QScreen;
class QWidget;

namespace zv::ScreenPlacement {

// The screen the teacher works on; none without screens.
QScreen* teachersScreen();
// `frame` moved (and if need be shrunk) to lie inside `visible`.
QRect keptInside(const QRect& frame, const QRect& visible);
// Centres the window's frame on the teacher's screen before it is first shown.
void centre(QWidget& window);

} // namespace zv::ScreenPlacement
