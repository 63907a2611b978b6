/*
 * Runs a save or folder panel on Qt's widget dialog, with its own checks in place of Qt's. The
 * typed name goes through typedPath() to a full path, accept() tests that path step by step, and
 * only a path that passes is stored in chosen_ before the panel closes. A refusal leaves the panel
 * open with the name still in its field, ready to be corrected. Two free functions treat panels
 * that Qt makes itself: one rewrites their message boxes as these appear, the other gives a browse
 * button a panel of this kind.
 */
#include "Platform/Document/FilePanel.h"

#include "Platform/Document/PlainMessageBox.h"
#include "Platform/Text/ShownText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace zv {

namespace {

QString shownFolder(const QString& folder) { return text::shownName(QDir::toNativeSeparators(folder)); }

// Watches the boxes that appear while `panel` lives; each is made plain before it is first drawn.
class PlainQuestions final : public QObject {
public:
    // The panel is the parent, so this object goes with it, and its destruction also ends the
    // filter on the application.
    PlainQuestions(QWidget* panel, std::function<QString()> name) : QObject(panel), panel_(panel), name_(std::move(name))
    {
        // The filter sits on the application because the boxes do not exist yet and Qt makes them
        // out of reach.
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        // A box that is plain already is left alone. That covers the boxes of tell() and
        // askToReplace(), and a second showing of one treated here.
        if (!box || !isOver(box) || box->textFormat() == Qt::PlainText)
            return false;
        QString text = box->text();
        // The name is asked for now, since the field may have changed since the panel opened. The
        // test for empty is needed: replacing an empty string would insert the new text around
        // every character.
        if (const QString raw = name_ ? name_() : QString(); !raw.isEmpty())
            text.replace(raw, text::shownName(raw));
        setPlainTexts(*box, text, box->informativeText());
        return false;
    }

private:
    // The box is the panel's or one of its parts' (a window of its own, so not isAncestorOf()).
    bool isOver(const QWidget* box) const
    {
        for (const QWidget* w = box->parentWidget(); w; w = w->parentWidget())
            if (w == panel_)
                return true;
        return false;
    }
    QWidget* panel_;
    std::function<QString()> name_;
};

} // namespace

FilePanel::FilePanel(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                     const QString& extension, bool choosesFolder)
    : QFileDialog(parent, title, folder, filter), extension_(extension), choosesFolder_(choosesFolder)
{
    // typedPath() and accept() look up the name field as a child widget, which a native dialog
    // would not have.
    setOption(QFileDialog::DontUseNativeDialog);
    // Asked by accept() itself, as plain text.
    setOption(QFileDialog::DontConfirmOverwrite);
    if (choosesFolder) {
        setOption(QFileDialog::ShowDirsOnly);
        setFileMode(QFileDialog::Directory);
    } else {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
    }
}

QString FilePanel::typedPath() const
{
    const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = field ? field->text() : QString();
    if (typed.isEmpty())
        return {};
    QString path;
    // Here "~/a/b" becomes the home folder plus "/a/b", while "~a" is an ordinary name in the
    // folder shown. A typed absolute path stays as it is.
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + typed.mid(1);
    else
        path = QDir(directory().absolutePath()).absoluteFilePath(typed);
    const QFileInfo info(path);
    // An existing folder is returned before the extension is added; otherwise typing its name
    // would point at a new file instead of going into it.
    if (choosesFolder_ || extension_.isEmpty() || info.isDir())
        return QDir::cleanPath(path);
    QString name = info.fileName();
    // With extension "pdf", "Toets" becomes "Toets.pdf" and "Toets.PDF" stays as typed.
    if (!name.endsWith(QLatin1Char('.') + extension_, Qt::CaseInsensitive))
        name += QLatin1Char('.') + extension_;
    // In the root folder the join gives "//Toets.pdf", which cleanPath() brings back to
    // "/Toets.pdf".
    return QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + name);
}

void FilePanel::tell(const QString& text, const QString& informative)
{
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(windowTitle());
    setPlainTexts(box, text, informative);
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

bool FilePanel::askToReplace(const QString& path)
{
    const QFileInfo info(path);
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(windowTitle());
    setPlainTexts(box, QStringLiteral("“%1” bestaat al. Wil je het vervangen?").arg(text::shownName(info.fileName())),
                  QStringLiteral("In de map “%1” staat al een bestand met deze naam. Als je het vervangt, wordt het "
                                 "overschreven.")
                      .arg(shownFolder(info.absolutePath())));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Vervang"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Annuleer"));
    // Enter and Escape both keep the existing file; replacing it takes a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::WindowModal);
    return box.exec() == QMessageBox::Yes;
}

// Closes through QDialog::accept(), because QFileDialog::accept() would read the field again by
// its own rules. Qt's fileSelected signals are therefore not sent, and callers take the result
// from chosenPath().
void FilePanel::accept()
{
    const QString path = typedPath();
    if (path.isEmpty()) {
        // With an empty field a folder panel takes the folder it shows; a save panel just stays
        // open.
        if (choosesFolder_) {
            chosen_ = directory().absolutePath();
            QDialog::accept();
        }
        return;
    }
    const QFileInfo info(path);
    auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (choosesFolder_) {
        if (info.isDir()) {
            chosen_ = path;
            QDialog::accept();
        } else if (info.exists()) {
            tell(QStringLiteral("“%1” is een bestand en geen map.").arg(text::shownName(info.fileName())),
                 QStringLiteral("Kies een map."));
        } else {
            tell(QStringLiteral("De map “%1” bestaat niet.").arg(text::shownName(info.fileName())),
                 QStringLiteral("Kies een map die bestaat in “%1”, of maak de map eerst aan.")
                     .arg(shownFolder(info.absolutePath())));
        }
        return;
    }
    if (info.isDir()) {
        // A folder typed or chosen: the panel goes into it.
        setDirectory(path);
        // A name left here would be read again inside the new folder: "Toetsen" would then mean
        // "Toetsen/Toetsen".
        if (field)
            field->clear();
        return;
    }
    const QString name = info.fileName();
    // typedPath() made sure that the name ends in the extension, so the cut is in range:
    // "Toets.pdf" has 9 characters, less 3 and the dot leaves "Toets".
    const QString base = extension_.isEmpty() ? name : name.left(name.size() - extension_.size() - 1);
    if (!extension_.isEmpty() && (base.trimmed().isEmpty() || base.trimmed() == QLatin1String("."))) {
        tell(QStringLiteral("De naam “%1” heeft niets vóór “.%2”.").arg(text::shownName(name), extension_),
             QStringLiteral("Typ een naam voor het bestand, bijvoorbeeld “Toets.%1”.").arg(extension_));
        return;
    }
    // The typed name may hold slashes, so its folder need not be the one shown.
    if (!QFileInfo(info.absolutePath()).isDir()) {
        tell(QStringLiteral("De map “%1” bestaat niet.").arg(shownFolder(info.absolutePath())),
             QStringLiteral("“%1” kan daar niet worden bewaard. Kies een map die bestaat, of maak de map eerst aan.")
                 .arg(text::shownName(name)));
        return;
    }
    // exists() follows a link and is false when its target is gone, so isSymLink() is needed to
    // ask about such a link too.
    if (asksBeforeReplacing_ && (info.exists() || info.isSymLink())) {
        if (!askToReplace(path))
            return;
    }
    chosen_ = path;
    QDialog::accept();
}

void askPlainlyOver(QWidget* panel, std::function<QString()> name) { new PlainQuestions(panel, std::move(name)); }

void browseWithFilePanel(QAbstractButton* button, QLineEdit* field, const QString& title, const QString& extension)
{
    // Cuts every connection to the button's click, in both spellings of the signal. A second call
    // for the same button thus replaces the first one's panel and does not open two.
    QObject::disconnect(button, SIGNAL(clicked()), nullptr, nullptr);
    QObject::disconnect(button, SIGNAL(clicked(bool)), nullptr, nullptr);
    // With `field` as the context the connection ends when the field is destroyed, so the lambda
    // never runs with a dangling pointer to it.
    QObject::connect(button, &QAbstractButton::clicked, field, [button, field, title, extension] {
        const QFileInfo current(field->text());
        FilePanel panel(button->window(), title, current.absolutePath(),
                        QStringLiteral("PDF (*.%1)").arg(extension), extension);
        panel.setAsksBeforeReplacing(false);
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("Kies"));
        panel.setLabelText(QFileDialog::Reject, QStringLiteral("Annuleer"));
        if (!field->text().isEmpty())
            panel.selectFile(current.fileName());
        panel.setWindowModality(Qt::WindowModal);
        if (panel.exec() == QDialog::Accepted && !panel.chosenPath().isEmpty())
            field->setText(panel.chosenPath());
    });
}

} // namespace zv
