#include "Zervikon/MainWindow/WidgetWindowPresenter.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

WidgetWindowPresenter::WidgetWindowPresenter(QWidget* window, WindowAlerts& alerts) : window_(window), alerts_(alerts) {}

WidgetWindowPresenter::~WidgetWindowPresenter()
{
    if (sheet_) {
        sheet_->disconnect();
        delete sheet_.data();
    }
}

QString WidgetWindowPresenter::sheetTitle(WindowSheet sheet)
{
    switch (sheet) {
    case WindowSheet::manualAssessmentEntry: return QStringLiteral("Lijst invoeren");
    case WindowSheet::spreadsheetRangeReview: return QStringLiteral("Spreadsheet importeren");
    case WindowSheet::spreadsheetMergeReview: return QStringLiteral("Samenvoegen bevestigen");
    case WindowSheet::cloudSelection: return QStringLiteral("Cloudherkenning");
    case WindowSheet::cloudAssessmentRun: return QStringLiteral("Cloudbeoordeling");
    case WindowSheet::cloudLinkingReview: return QStringLiteral("Voorstellen controleren");
    case WindowSheet::overprintOptions: return QStringLiteral("Overdrukken");
    }
    return {};
}

QDialog* WidgetWindowPresenter::placeholderSheet(const WindowPresentation& presentation, QWidget* parent) const
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(presentation.sheet ? sheetTitle(*presentation.sheet) : QString());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(dialog->windowTitle(), dialog);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title->setFont(bold);
    auto* note = new QLabel(QStringLiteral("Dit venster volgt in een volgende versie van Zervikon."), dialog);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Sluit"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(380);
    return dialog;
}

void WidgetWindowPresenter::present(const WindowPresentation& presentation,
                                    std::function<void(std::optional<int>)> finished)
{
    if (presentation.kind != WindowPresentation::Kind::sheet) {
        alerts_.present(window_, presentation.alert, std::move(finished));
        return;
    }
    if (sheet_) {
        sheet_->disconnect();
        sheet_->close();
        sheet_->deleteLater();
    }
    QWidget* parent = window_ ? window_->window() : nullptr;
    const auto factory = presentation.sheet ? factories_.value(*presentation.sheet) : SheetFactory();
    QDialog* dialog = factory ? factory(presentation, parent) : placeholderSheet(presentation, parent);
    if (!dialog) {
        if (finished)
            finished(std::nullopt);
        return;
    }
    dialog->setObjectName(QStringLiteral("window-sheet"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = dialog;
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
    if (!sheet_)
        return;
    sheet_->disconnect();
    sheet_->close();
    sheet_ = nullptr;
}

} // namespace zv
