#pragma once
// A window for a part of the app that is not built yet: its title and a short line of text.
#include <QSize>
#include <QString>

class QWidget;

namespace zv::StubWindow {

// Opens, or brings to the front, the one window named `identifier`.
QWidget* show(const QString& identifier, const QString& title, const QString& text, QSize size);

} // namespace zv::StubWindow
