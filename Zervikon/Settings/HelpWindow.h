#pragma once
#include <QString>

class QWidget;

namespace zv {

// The help book.
class HelpWindow {
public:
    static inline const QString windowID = QStringLiteral("zervikon-help");
    // The content of the Help window.
    static QWidget* create(QWidget* parent);
};

} // namespace zv
