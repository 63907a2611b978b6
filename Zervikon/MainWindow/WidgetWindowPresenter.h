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

    QDialog* shownSheet() const { return sheet_; }

private:
    QWidget* window_;
    WindowAlerts& alerts_;
    QHash<WindowSheet, SheetFactory> factories_;
    QPointer<QDialog> sheet_;
};

} // namespace zv
