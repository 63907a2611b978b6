#pragma once
// The presentations of a project window as widgets: alerts through the window's alerts, sheets as
// window-modal dialogs built by the factory registered for the sheet. Every sheet has one.
#include "Zervikon/MainWindow/WindowPresentations.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <functional>

class QWidget;

namespace zv {

class WidgetWindowPresenter final : public WindowPresenter {
public:
    // Builds the dialog of a sheet; its `finished` closes the sheet.
    using SheetFactory = std::function<QDialog*(const WindowPresentation& presentation, QWidget* parent)>;

    WidgetWindowPresenter(QWidget* window, WindowAlerts& alerts);
    ~WidgetWindowPresenter() override;

    // The subsystems whose sheets the window shows register them here.
    void setSheetFactory(WindowSheet sheet, SheetFactory factory) { factories_.insert(sheet, std::move(factory)); }

    void present(const WindowPresentation& presentation, std::function<void(std::optional<int>)> finished) override;
    void dismiss(const WindowPresentation& presentation) override;

    // None once the sheet is being destroyed (its `destroyed` may dismiss it): it is no longer a
    // QDialog then, and nothing may treat it as one.
    QDialog* shownSheet() const { return qobject_cast<QDialog*>(sheet_.data()); }

private:
    QWidget* window_;
    WindowAlerts& alerts_;
    QHash<WindowSheet, SheetFactory> factories_;
    QPointer<QObject> sheet_;
};

} // namespace zv
