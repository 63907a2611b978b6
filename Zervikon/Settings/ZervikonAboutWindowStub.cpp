// Stub until the About window is built: name and version only.
#include "Zervikon/Settings/ZervikonAboutWindow.h"

#include "Zervikon/Chrome/StubWindow.h"

#include <QCoreApplication>

namespace zv {

void ZervikonAboutWindow::show()
{
    StubWindow::show(QStringLiteral("zervikon-about"), QStringLiteral("Over Zervikon"),
                            QStringLiteral("Zervikon %1").arg(QCoreApplication::applicationVersion()), QSize(360, 220));
}

} // namespace zv
