/*
 * Puts the app's questions and errors about documents to the user in blocking Dutch dialogs and
 * turns the button clicked into a choice for the caller. The methods open, save and delete no
 * document themselves; what a message announces is left to whoever gets the answer. Dialogs about
 * an existing document hang over its first window, found by windowOf, while those without a
 * document have no parent and block the whole application. Questions with three answers and
 * questions about a file in use each go through a shared helper that returns a number, which the
 * method maps to its own enum. The one member kept between calls is openPanel_, through which
 * closeOpenPanel can end a runOpenPanel that is still waiting.
 */
#include "Platform/Document/DocumentPanels.h"

#include "Platform/Document/FilePanel.h"
#include "Platform/Document/PlainMessageBox.h"
#include "Platform/Document/WidgetWindowSystem.h"
#include "Platform/Text/ShownText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace zv {

namespace {

QString filterOf(const DocumentType& type)
{
    // The extension comes without its dot: description "Tekst" and extension "txt" give "Tekst
    // (*.txt)". Both values go into one arg call, so a "%2" inside the description is not taken
    // for a placeholder.
    return QStringLiteral("%1 (*.%2)").arg(type.description, type.extension);
}

int runSheet(QMessageBox& box, QWidget* parent)
{
    // Window modality blocks only the parent and the windows above it, so other documents stay
    // usable. Without a parent the modality is left alone and exec makes the box block the whole
    // application.
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    // exec runs a nested event loop, so timers and other windows go on working before this
    // returns.
    return box.exec();
}

// A warning over `parent` with a keep button (the default, Return), a discard button and
// "Annuleer" (Escape): 0, 1 or 2 for the button chosen.
int askKeepDiscardOrCancel(QWidget* parent, const QString& text, const QString& informative, const QString& keep,
                           const QString& discard)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    setPlainTexts(box, text, informative);
    // The roles, not the order of these calls, decide where the platform's style places the
    // buttons.
    QPushButton* keepButton = box.addButton(keep, QMessageBox::AcceptRole);
    QPushButton* discardButton = box.addButton(discard, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
    box.setDefaultButton(keepButton);
    box.setEscapeButton(cancel);
    runSheet(box, parent);
    // With custom buttons the result of exec tells nothing usable, so the pointers are compared,
    // while the box that owns them still exists. Closing the box by its title bar counts as the
    // escape button. Whatever is neither keep nor discard gives 2, so dismissing the question
    // never discards anything.
    return box.clickedButton() == keepButton ? 0 : box.clickedButton() == discardButton ? 1 : 2;
}

// "4 maart 2025 om 14:05", in local time.
QString dutchMoment(const QDateTime& moment)
{
    // A fixed locale keeps the month names in the language of the sentences around them, whatever
    // the system is set to.
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    // Converted before the date and time are taken apart, since the day can shift: 23:30 UTC on 4
    // March 2025 is 00:30 on 5 March in Amsterdam.
    const QDateTime local = moment.toLocalTime();
    return QStringLiteral("%1 om %2").arg(dutch.toString(local.date(), QStringLiteral("d MMMM yyyy")),
                                         dutch.toString(local.time(), QStringLiteral("HH:mm")));
}

// The question's own sentence, with who has the project open where and since when: the names
// come from a file that anyone with access to the folder can write.
int askAboutFileInUse(QWidget* parent, const DocumentPresenter::FileInUse& use, const QString& consequence,
                      const QString& anyway)
{
    // Each part is left out when its field is missing, and the rest still reads as a sentence:
    // host "pc2" without a user or time gives "Het is geopend op pc2. ", whose last space
    // separates it from the consequence.
    QStringList where;
    if (!use.user.isEmpty())
        where << QStringLiteral("door %1").arg(use.user);
    if (!use.host.isEmpty())
        where << QStringLiteral("op %1").arg(use.host);
    // A time that was absent or could not be parsed is an invalid QDateTime and would print as an
    // empty date.
    if (use.since.isValid())
        where << QStringLiteral("sinds %1").arg(dutchMoment(use.since));
    // Nobody named: the lock file cannot be read, or its lines are of an app that has gone.
    const bool unknown = use.user.isEmpty() && use.host.isEmpty();
    // An empty host is not counted as another computer: with a user but no host, the text speaks
    // of another window.
    const bool otherComputer = !use.host.isEmpty() && use.host != DocumentLock::thisProcess().host;
    // A time without user or host is still shown here, while the headline stays at "mogelijk",
    // because unknown looks only at the two names.
    QString informative;
    if (!where.isEmpty())
        informative = QStringLiteral("Het is geopend %1. ").arg(where.join(QLatin1Char(' ')));
    else if (unknown)
        informative = QStringLiteral("Zervikon kan niet nagaan wie het heeft geopend. ");
    informative += consequence;
    // The three sentences share the %1 that is filled in below, so a new variant needs it too.
    const QString text = unknown         ? QStringLiteral("Het project “%1” is mogelijk al ergens anders geopend.")
                         : otherComputer ? QStringLiteral("Het project “%1” is al geopend op een andere computer.")
                                         : QStringLiteral("Het project “%1” is al geopend in een ander Zervikon-venster.");
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    setPlainTexts(box, text.arg(text::shownName(use.name)), informative);
    QPushButton* go = box.addButton(anyway, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
    // Cancel is the default here, unlike in askKeepDiscardOrCancel: a hasty Return must not go
    // ahead with a file that is in use elsewhere.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    runSheet(box, parent);
    return box.clickedButton() == go ? 0 : 1;
}

} // namespace

QWidget* DocumentPanels::windowOf(Document& document)
{
    const auto windows = document.windows();
    // first() may not be called on an empty list. Callers pass the null on as the dialog's parent,
    // which makes the dialog block the whole application instead of one window.
    if (windows.isEmpty())
        return nullptr;
    return WidgetWindowSystem::topLevelOf(windows.first());
}

QString DocumentPanels::startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The standard location can be empty or name a folder that does not exist; isDir is false for
    // both, and the home folder is used.
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

DocumentPresenter::OpenChoice DocumentPanels::runOpenPanel(const DocumentType& type)
{
    QFileDialog panel(nullptr, QStringLiteral("Open"), startFolder(), filterOf(type));
    // The extra button below needs Qt's own dialog: a native one has no QDialogButtonBox to find
    // and add to.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    panel.setLabelText(QFileDialog::Reject, QStringLiteral("Annuleer"));
    panel.setWindowModality(Qt::ApplicationModal);
    bool wantsNew = false;
    if (auto* buttons = panel.findChild<QDialogButtonBox*>()) {
        // A button with ActionRole does not close the dialog by itself, so its handler has to.
        QPushButton* fresh = buttons->addButton(QStringLiteral("Nieuw project"), QDialogButtonBox::ActionRole);
        QObject::connect(fresh, &QPushButton::clicked, &panel, [&] {
            // The handler captures the local flag by reference, which holds because exec below
            // keeps this frame alive. reject then ends exec without a selection.
            wantsNew = true;
            panel.reject();
        });
    }
    // Set before exec, which blocks: closeOpenPanel is called from inside its event loop and has
    // to find the panel by then.
    openPanel_ = &panel;
    OpenChoice choice;
    if (panel.exec() == QDialog::Accepted)
        choice.paths = panel.selectedFiles();
    // Three outcomes reach the caller: paths with false, no paths with true for a new project, and
    // no paths with false for a cancel.
    choice.newDocument = wantsNew;
    return choice;
}

bool DocumentPanels::closeOpenPanel()
{
    // Not from under a question the panel asks (or one over it): that waits for its answer.
    if (!openPanel_ || !openPanel_->isVisible() || QApplication::activeModalWidget() != openPanel_)
        return false;
    // Makes the waiting exec return, so runOpenPanel gives the same empty choice as when the user
    // cancels.
    openPanel_->reject();
    return true;
}

std::optional<QString> DocumentPanels::runSavePanel(Document& document, const DocumentType& type)
{
    QWidget* parent = windowOf(document);
    const QString folder = document.filePath() ? QFileInfo(*document.filePath()).absolutePath() : startFolder();
    FilePanel panel(parent, QStringLiteral("Bewaar"), folder, filterOf(type), type.extension);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Bewaar"));
    panel.setLabelText(QFileDialog::Reject, QStringLiteral("Annuleer"));
    // The name is suggested as it is, not through text::shownName, because it becomes a real file
    // name: "Brug" with extension "txt" gives "Brug.txt".
    panel.selectFile(document.displayName() + QLatin1Char('.') + type.extension);
    if (parent)
        panel.setWindowModality(Qt::WindowModal);
    // An accepted panel without a path counts as a cancel, so a returned value is never an empty
    // string.
    if (panel.exec() != QDialog::Accepted || panel.chosenPath().isEmpty())
        return std::nullopt;
    return panel.chosenPath();
}

DocumentPresenter::SaveChoice DocumentPanels::askToSaveChanges(Document& document)
{
    const int choice = askKeepDiscardOrCancel(
        windowOf(document), QStringLiteral("Wil je de wijzigingen in “%1” bewaren?").arg(text::shownName(document.displayName())),
        QStringLiteral("Als je ze niet bewaart, gaan je wijzigingen verloren."), QStringLiteral("Bewaar"),
        QStringLiteral("Niet bewaren"));
    // 0, 1 and 2 are the helper's keep, discard and cancel; the other callers of
    // askKeepDiscardOrCancel rely on the same order.
    return choice == 0 ? SaveChoice::save : choice == 1 ? SaveChoice::discard : SaveChoice::cancel;
}

DocumentPresenter::RecoveryChoice DocumentPanels::askToRecover(const RecoveryCopy& copy)
{
    const QString when = dutchMoment(copy.written);
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    // An untitled project has no earlier saved version, so only the other text can say which state
    // opens after "Negeer".
    setPlainTexts(
        box, QStringLiteral("Wil je de niet-bewaarde wijzigingen in “%1” herstellen?").arg(text::shownName(copy.name)),
        copy.untitled
            ? QStringLiteral("Zervikon is gestopt voordat dit nieuwe project was bewaard. Er is een herstelkopie van %1. "
                             "Kies je Negeer, dan wordt de herstelkopie verwijderd.")
                  .arg(when)
            : QStringLiteral("Zervikon is gestopt voordat deze wijzigingen waren bewaard. Er is een herstelkopie van %1. "
                             "Kies je Negeer, dan wordt de herstelkopie verwijderd en opent het project zoals het het "
                             "laatst is bewaard.")
                  .arg(when));
    QPushButton* recover = box.addButton(QStringLiteral("Herstel"), QMessageBox::AcceptRole);
    QPushButton* ignore = box.addButton(QStringLiteral("Negeer"), QMessageBox::RejectRole);
    box.setDefaultButton(recover);
    box.setEscapeButton(ignore);
    box.exec();
    return box.clickedButton() == ignore ? RecoveryChoice::ignore : RecoveryChoice::recover;
}

void DocumentPanels::presentRecoveryError(const RecoveryCopy& copy, const DocumentError& error)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    // The text promises that the copy stays, so a caller must not remove it after this message.
    setPlainTexts(box, QStringLiteral("De herstelkopie van “%1” kan niet worden gelezen.").arg(text::shownName(copy.name)),
                  error.description() +
                      (copy.untitled ? QStringLiteral(" De herstelkopie blijft staan.")
                                     : QStringLiteral(" De herstelkopie blijft staan; het project opent zoals het "
                                                      "het laatst is bewaard.")));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

DocumentPresenter::KeepChoice DocumentPanels::askToKeepNewDocument(Document& document)
{
    const int choice = askKeepDiscardOrCancel(
        windowOf(document), QStringLiteral("Wil je het nieuwe project “%1” bewaren?").arg(text::shownName(document.displayName())),
        QStringLiteral("Als je het niet bewaart, gaan je wijzigingen verloren."), QStringLiteral("Bewaar…"),
        QStringLiteral("Verwijder"));
    // Save stands for the helper's keep answer and discard for its "Verwijder" button.
    return choice == 0 ? KeepChoice::save : choice == 1 ? KeepChoice::discard : KeepChoice::cancel;
}

DocumentPresenter::FailedSaveChoice DocumentPanels::askAfterFailedSave(Document& document, const DocumentError& error)
{
    QWidget* parent = windowOf(document);
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Critical);
    setPlainTexts(box, QStringLiteral("Het project “%1” kan niet worden bewaard.").arg(text::shownName(document.displayName())),
                  error.description());
    QPushButton* close = box.addButton(QStringLiteral("Sluit zonder bewaren"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
    // Closing loses the changes, so both Return and Escape lead back to the document.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    runSheet(box, parent);
    return box.clickedButton() == close ? FailedSaveChoice::closeWithoutSaving : FailedSaveChoice::cancel;
}

DocumentPresenter::InUseChoice DocumentPanels::askToOpenFileInUse(const FileInUse& use)
{
    // The file is not open here yet, so there is no document window to hang the question over.
    const int choice = askAboutFileInUse(
        nullptr, use,
        QStringLiteral("Als je het op beide plaatsen wijzigt, overschrijft het ene venster bij het bewaren het werk van "
                       "het andere. Sluit het project eerst daar, of open het hier toch."),
        QStringLiteral("Open toch"));
    return choice == 0 ? InUseChoice::open : InUseChoice::cancel;
}

DocumentPresenter::SaveInUseChoice DocumentPanels::askToSaveOverFileInUse(Document& document, const FileInUse& use)
{
    // Same question as before opening, but over the document's window and with saving under
    // another name as the way out.
    const int choice = askAboutFileInUse(
        windowOf(document), use,
        QStringLiteral("Als je het hier vervangt, overschrijft het ene venster bij het bewaren het werk van het andere. "
                       "Sluit het project eerst daar, of bewaar onder een andere naam."),
        QStringLiteral("Bewaar toch"));
    return choice == 0 ? SaveInUseChoice::save : SaveInUseChoice::cancel;
}

DocumentPresenter::ChangedFileChoice DocumentPanels::askAboutChangedFile(Document& document)
{
    // The name on disk is shown, extension included, because the message is about the file; a
    // document without a path falls back to its display name.
    const QString file = text::shownName(document.filePath() ? QFileInfo(*document.filePath()).fileName() : document.displayName());
    const int choice = askKeepDiscardOrCancel(
        windowOf(document), QStringLiteral("Het bestand “%1” is gewijzigd door een ander programma.").arg(file),
        QStringLiteral("Het is veranderd sinds je het hebt geopend of voor het laatst hebt bewaard, bijvoorbeeld in een "
                       "ander Zervikon-venster. Als je toch bewaart, gaan die wijzigingen verloren. Met Bewaar als… "
                       "blijft het bestand zoals het is en bewaar je jouw versie in een ander bestand."),
        QStringLiteral("Bewaar als…"), QStringLiteral("Bewaar toch"));
    // The helper's keep slot holds saving elsewhere, which leaves the changed file alone, so
    // Return picks that. Overwriting takes the discard slot, because it loses the other program's
    // changes.
    return choice == 0 ? ChangedFileChoice::saveElsewhere : choice == 1 ? ChangedFileChoice::overwrite : ChangedFileChoice::cancel;
}

void DocumentPanels::presentOpenError(const QString& path, const DocumentError& error)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    setPlainTexts(box, QStringLiteral("Het document “%1” kan niet worden geopend.").arg(text::shownFileName(path)),
                  error.description());
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void DocumentPanels::presentSaveError(Document& document, const DocumentError& error)
{
    QWidget* parent = windowOf(document);
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    setPlainTexts(box, QStringLiteral("Het project “%1” kan niet worden bewaard.").arg(text::shownName(document.displayName())),
                  error.description());
    box.setStandardButtons(QMessageBox::Ok);
    runSheet(box, parent);
}

DocumentPresenter::ReadOnlyFileChoice DocumentPanels::askAfterReadOnlyFile(Document& document, const DocumentError& error)
{
    QWidget* parent = windowOf(document);
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    setPlainTexts(box, QStringLiteral("Het project “%1” kan niet worden bewaard.").arg(text::shownName(document.displayName())),
                  error.description());
    QPushButton* saveAs = box.addButton(QStringLiteral("Bewaar als…"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
    // Saving elsewhere is a harmless default: it gets the work onto disk without touching the file
    // that refused it.
    box.setDefaultButton(saveAs);
    box.setEscapeButton(cancel);
    runSheet(box, parent);
    return box.clickedButton() == saveAs ? ReadOnlyFileChoice::saveAs : ReadOnlyFileChoice::cancel;
}

void DocumentPanels::presentRecoveryCopyError(Document& document, const DocumentError& error)
{
    QWidget* parent = windowOf(document);
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    // Only the advice in the middle depends on the error: with a full disk the user is first told
    // to free space. Both variants end in "; " so that the closing clause fits either.
    setPlainTexts(box,
                  QStringLiteral("De herstelkopie van “%1” kan niet worden gemaakt.").arg(text::shownName(document.displayName())),
                  error.description() +
                      QStringLiteral(" Het project zelf gaat niet verloren: je wijzigingen staan nog in het venster. ") +
                      (error.isOutOfSpace() ? QStringLiteral("Maak ruimte vrij op de schijf en bewaar het project; ")
                                            : QStringLiteral("Bewaar het project; ")) +
                      QStringLiteral("bij de volgende wijziging probeert Zervikon opnieuw een herstelkopie te maken."));
    box.setStandardButtons(QMessageBox::Ok);
    runSheet(box, parent);
}

void DocumentPanels::presentError(const DocumentError& error)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    // No document or path is known here, so the error's description is the main text and has to
    // make sense by itself.
    setPlainTexts(box, error.description());
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace zv
