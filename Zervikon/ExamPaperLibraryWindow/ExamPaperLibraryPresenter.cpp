/*
 * Implements the exam-paper library's panels and alerts with Qt dialogs, all placed over the
 * window of the widget passed in. The file panel works asynchronously: it is shown, the call
 * returns, and the picked path reaches the callback later. The rename dialog instead runs its own
 * event loop and hands its answer back as the return value. The error and removal alerts are
 * passed on to the shared warning helpers. The class holds no data, so one instance serves every
 * library window.
 */
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryPresenter.h"

#include "Zervikon/Chrome/WarningNotice.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace ExamPaperLibraryTexts {
QString alertTitle() { return QStringLiteral("Examenpapier"); }
QString openPanelTitle() { return QStringLiteral("Importeer blanco examenpapier"); }
QString renameTitle() { return QStringLiteral("Naam wijzigen"); }
QString removalTitle() { return QStringLiteral("Examenpapier verwijderen?"); }
QString removalMessage()
{
    return QStringLiteral("Bestaande projectkopie\u00ebn blijven behouden. Als dit de standaardvariant is, wordt het "
                          "generieke examenpapier weer de standaard.");
}
} // namespace ExamPaperLibraryTexts

namespace {

using namespace ExamPaperLibraryTexts;

class ExamPaperLibraryDialogs final : public ExamPaperLibraryPresenter {
public:
    // A null `over` gives a panel without a parent and without window modality; `done` is still
    // called once the panel finishes.
    void choosePDF(QWidget* over, std::function<void(std::optional<QString>)> done) override
    {
        // Over the library window, modal to it: a panel of its own would open behind it.
        QWidget* window = over ? over->window() : nullptr;
        auto* panel = new QFileDialog(window, openPanelTitle());
        // Set before show(), because Qt does not apply a new modality to a window that is already
        // visible.
        if (window)
            panel->setWindowModality(Qt::WindowModal);
        // Nothing keeps a pointer to the panel after this method returns, so the panel has to free
        // itself.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setAcceptMode(QFileDialog::AcceptOpen);
        panel->setFileMode(QFileDialog::ExistingFile);
        panel->setMimeTypeFilters({QStringLiteral("application/pdf")});
        // Shared, because the lambda's captured copies are const; the flag behind the pointer can
        // still be set, which limits `done` to one call.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(panel, &QFileDialog::finished, panel, [panel, done, answered](int result) {
            if (*answered)
                return;
            *answered = true;
            const QStringList files = panel->selectedFiles();
            // Cancelling, closing and an accepted but empty selection all end as nullopt, so the
            // caller has one case for "no file".
            if (result == QDialog::Accepted && !files.isEmpty())
                done(files.first());
            else
                done(std::nullopt);
        });
        panel->show();
    }

    void showError(QWidget* over, const QString& message) override
    {
        showWarningNotice(over, alertTitle(), message, alertTitle());
    }

    // Blocks in exec() while other events go on being handled, so the caller's data can change
    // before this returns.
    std::optional<QString> askName(QWidget* over, const QString& name) override
    {
        QDialog dialog(over ? over->window() : nullptr);
        dialog.setWindowTitle(renameTitle());
        if (over)
            dialog.setWindowModality(Qt::WindowModal);
        auto* column = new QVBoxLayout(&dialog);
        column->setContentsMargins(20, 18, 20, 16);
        column->setSpacing(12);
        auto* title = new QLabel(renameTitle(), &dialog);
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        column->addWidget(title);
        auto* field = new QLineEdit(name, &dialog);
        field->setPlaceholderText(QStringLiteral("Naam"));
        field->setAccessibleName(QStringLiteral("Naam"));
        field->setMinimumWidth(280);
        // With the old name selected, typing replaces it at once.
        field->selectAll();
        column->addWidget(field);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Annuleer"), &dialog);
        // Keeps Enter on the save button, also when the focus is on cancel.
        cancel->setAutoDefault(false);
        auto* save = new QPushButton(QStringLiteral("Bewaar"), &dialog);
        save->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        column->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // Neither trimmed nor checked: an emptied field gives an empty string, which differs from
        // the nullopt of a cancelled dialog.
        return field->text();
    }

    bool confirmRemoval(QWidget* over) override
    {
        return confirmDestructive(over, removalTitle(), removalMessage(), QStringLiteral("Verwijder"), removalTitle());
    }
};

} // namespace

ExamPaperLibraryPresenter& ExamPaperLibraryPresenter::dialogs()
{
    static ExamPaperLibraryDialogs dialogs;
    return dialogs;
}

} // namespace zv
