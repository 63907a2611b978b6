#pragma once
// What the workflow actions ask of the window: alerts, open, save and folder panels, the print
// panel, the grading sounds and the spreadsheet inspection. The app shows them with widgets;
// tests answer them.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace zv {

// An application-modal alert that runs at once.
struct WorkflowAlert {
    enum class Key { none, returnKey, escape };
    struct Button {
        QString title;
        bool destructive = false;
        Key key = Key::none;
        friend bool operator==(const Button&, const Button&) = default;
    };
    QString message;
    QString informativeText;
    QList<Button> buttons; // in order; the first is the default unless another has Return
    friend bool operator==(const WorkflowAlert&, const WorkflowAlert&) = default;
};

struct ImportPanelRequest {
    QString title;
    QStringList mimeTypes;
    bool allowsMultipleSelection = false;
    friend bool operator==(const ImportPanelRequest&, const ImportPanelRequest&) = default;
};

struct FolderPanelRequest {
    QString title;
    QString message;
    QString prompt;
    friend bool operator==(const FolderPanelRequest&, const FolderPanelRequest&) = default;
};

// The grading sounds: a mark drawn, a mark removed, a step complete, a refused action.
enum class GradingSoundCue { markPlaced, markRemoved, progressComplete, warning };
// The system sound of each: "Tink", "Pop", "Ping" (a success, at volume 0.6) and the alert sound.
inline QString gradingSoundName(GradingSoundCue cue)
{
    switch (cue) {
    case GradingSoundCue::markPlaced: return QStringLiteral("Tink");
    case GradingSoundCue::markRemoved: return QStringLiteral("Pop");
    case GradingSoundCue::progressComplete: return QStringLiteral("Ping");
    case GradingSoundCue::warning: return QStringLiteral("Basso");
    }
    return {};
}

class WorkflowPresenter {
public:
    virtual ~WorkflowPresenter() = default;
    // The index of the button that ended the alert.
    virtual int runAlert(const WorkflowAlert& alert) = 0;
    // Shows the open panel as a sheet of the project window; false when it cannot be shown (a
    // modal window or a sheet is up). On OK `onSelect` gets the chosen paths later, on the UI
    // thread; a cancel calls nothing.
    virtual bool chooseImportFiles(const ImportPanelRequest& request, std::function<void(QStringList)> onSelect) = 0;
    // A save panel with the name filled in; none when cancelled.
    virtual std::optional<QString> chooseSaveLocation(const QString& filename, const QString& mimeType) = 0;
    // A folder chooser; none when cancelled.
    virtual std::optional<QString> chooseExportFolder(const FolderPanelRequest& request) = 0;
    // Prints a finished PDF: portrait A4, or landscape A3. Throws PDFSupportError; a print that
    // fails once the print panel has closed calls `failed` with its description.
    virtual void printPDF(const QByteArray& pdf, const QString& title, bool a3,
                          std::function<void(const QString&)> failed) = 0;
    // Plays a grading sound when the "GradingSounds" preference is on.
    virtual void playSound(GradingSoundCue cue) = 0;
    // Opens the spreadsheet import of the chosen workbook.
    virtual void inspectSpreadsheet(const QString& path) = 0;
};

} // namespace zv
