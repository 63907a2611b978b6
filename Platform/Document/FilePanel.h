#pragma once
// The app's save and folder panels: Qt's own file panel, which reads the name field itself. Qt's
// reading takes quotes in the field as a list of names (`kl"as.zervik` would be "as.zervik"), so the
// panel reads what was typed as one name in the folder shown, says in a box of its own why a name
// cannot be taken, and asks before a file is replaced, all as plain text.
#include <QFileDialog>
#include <functional>

class QAbstractButton;
class QLineEdit;

namespace zv {

class FilePanel final : public QFileDialog {
public:
    // A save panel for files ending in ".`extension`" (added when the typed name does not end in
    // it), or, with an empty `extension`, a panel that chooses an existing folder.
    FilePanel(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
              const QString& extension, bool choosesFolder = false);

    // What was chosen, once the panel ended with Accepted: the file to write, or the folder.
    const QString& chosenPath() const { return chosen_; }

    // Where the panel's name field points, read as one name in the panel's folder; a save panel's
    // with its extension added. Empty for an empty field.
    QString typedPath() const;

    // A save panel asks before a file that is there is replaced, unless told not to (for a panel
    // whose caller asks itself when the file is written).
    void setAsksBeforeReplacing(bool asks) { asksBeforeReplacing_ = asks; }

    void accept() override;

private:
    // A plain warning over the panel; `informative` may be empty.
    void tell(const QString& text, const QString& informative);
    bool askToReplace(const QString& path);
    QString extension_;
    bool choosesFolder_;
    bool asksBeforeReplacing_ = true;
    QString chosen_;
};

// Every question that a panel of Qt's own asks over `panel` (a QMessageBox over it or one of its
// parts, such as the print panel's "already exists" question) is shown as plain text, with the
// name `name` gives at that moment cleaned where the question holds it.
void askPlainlyOver(QWidget* panel, std::function<QString()> name);

// `button` of a panel of Qt's own (the print panel's "…" beside its file field) chooses the file of
// `field` through a save panel of the app's own for files ending in ".`extension`", in place of the
// one it opens itself; the question about a file that is there stays with the panel's own check.
void browseWithFilePanel(QAbstractButton* button, QLineEdit* field, const QString& title, const QString& extension);

} // namespace zv
