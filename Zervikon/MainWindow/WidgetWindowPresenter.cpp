/*
 * Routes a presentation to the alerts or opens it as a dialog that this object tracks. At most one
 * sheet is tracked: presenting another sheet closes the current one first. A sheet that ends by
 * itself calls finished without a button, while one closed from here is disconnected beforehand,
 * so its callback does not run.
 */
#include "Zervikon/MainWindow/WidgetWindowPresenter.h"

#include <QtGlobal>

namespace zv {

WidgetWindowPresenter::WidgetWindowPresenter(QWidget* window, WindowAlerts& alerts) : window_(window), alerts_(alerts) {}

WidgetWindowPresenter::~WidgetWindowPresenter()
{
    if (QDialog* sheet = shownSheet()) {
        sheet->disconnect();
        delete sheet;
    }
}

void WidgetWindowPresenter::present(const WindowPresentation& presentation,
                                    std::function<void(std::optional<int>)> finished)
{
    if (presentation.kind != WindowPresentation::Kind::sheet) {
        alerts_.present(window_, presentation.alert, std::move(finished));
        return;
    }
    if (QDialog* sheet = shownSheet()) {
        sheet->disconnect();
        sheet->close();
        sheet->deleteLater();
    }
    QWidget* parent = window_ ? window_->window() : nullptr;
    const auto factory = presentation.sheet ? factories_.value(*presentation.sheet) : SheetFactory();
    // Every sheet registers its factory with the window; one without is a programming error.
    if (!factory) {
        qCritical("No view is registered for window sheet %d", presentation.sheet ? int(*presentation.sheet) : -1);
        Q_ASSERT_X(false, "WidgetWindowPresenter::present", "a window sheet without its view");
    }
    QDialog* dialog = factory ? factory(presentation, parent) : nullptr;
    // With no dialog to finish, the caller is told at once, so it does not wait for an answer.
    if (!dialog) {
        if (finished)
            finished(std::nullopt);
        return;
    }
    dialog->setObjectName(QStringLiteral("window-sheet"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = dialog;
    // The dialog's result code is not passed on; a sheet ends with no button index, whether
    // accepted or rejected.
    QObject::connect(dialog, &QDialog::finished, dialog, [finished = std::move(finished)](int) {
        if (finished)
            finished(std::nullopt);
    });
    dialog->open();
}

void WidgetWindowPresenter::dismiss(const WindowPresentation& presentation)
{
    if (presentation.kind != WindowPresentation::Kind::sheet) {
        alerts_.dismiss(window_);
        return;
    }
    QDialog* sheet = shownSheet();
    // Cleared before closing, so a dismiss that comes back during the close finds no sheet.
    sheet_ = nullptr;
    if (!sheet)
        return;
    sheet->disconnect();
    sheet->close();
}

} // namespace zv
