#include "Zervikon/Chrome/WarningNotice.h"

#include "Platform/Document/PlainMessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace zv {

namespace {

// A warning box over the window of `over` with the text and the detail beneath it; `buttons` adds
// the buttons and returns the default one, which Escape also chooses. True when `chosen` was clicked.
template <class Buttons>
bool runWarning(QWidget* over, const QString& text, const QString& detail, const QString& windowTitle,
                Buttons buttons)
{
    QMessageBox box(over ? over->window() : nullptr);
    box.setIcon(QMessageBox::Warning);
    if (!windowTitle.isEmpty())
        box.setWindowTitle(windowTitle);
    setPlainTexts(box, text, detail);
    const auto [fallback, chosen] = buttons(box);
    box.setDefaultButton(fallback);
    box.setEscapeButton(fallback);
    if (over)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
    return box.clickedButton() == chosen;
}

} // namespace

void showWarningNotice(QWidget* over, const QString& text, const QString& detail, const QString& windowTitle)
{
    runWarning(over, text, detail, windowTitle, [](QMessageBox& box) {
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        return std::pair{ok, ok};
    });
}

bool confirmDestructive(QWidget* over, const QString& text, const QString& detail, const QString& destructive,
                        const QString& windowTitle)
{
    return runWarning(over, text, detail, windowTitle, [&destructive](QMessageBox& box) {
        QPushButton* confirm = box.addButton(destructive, QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
        return std::pair{cancel, confirm};
    });
}

} // namespace zv
