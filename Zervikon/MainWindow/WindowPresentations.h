#pragma once
// The modal presentations of a project window, each driven by one field of the state record:
// storing a value presents it, clearing the field dismisses it. One is shown at a time, the first
// in attachment order; when it goes the next one that is set comes up.
#include "Zervikon/Session/WindowAlerts.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QString>
#include <functional>
#include <optional>

namespace zv {

struct WindowPresentation {
    enum class Kind {
        sheet,           // one of the WindowSheet sheets
        failure,         // "Actie niet uitgevoerd"
        workflowReset,   // the step reset confirmation
        bookletRemoval,  // the booklet removal confirmation
    };
    Kind kind = Kind::sheet;
    std::optional<WindowSheet> sheet;
    // A sheet is rebuilt when a value with another identity is stored.
    QString identity;
    // The alerts' texts and buttons.
    WindowAlert alert;
    friend bool operator==(const WindowPresentation&, const WindowPresentation&) = default;
};

// Shows the presentations of one window; a window-modal dialog is a sheet.
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;
    // Shows `presentation` and reports, once and on the UI thread, the index of the button chosen
    // (alerts) or none when it went away otherwise (a sheet that closed). May answer before it
    // returns.
    virtual void present(const WindowPresentation& presentation, std::function<void(std::optional<int>)> finished) = 0;
    // Takes the shown presentation away; `finished` is not called for it.
    virtual void dismiss(const WindowPresentation& presentation) = 0;
};

namespace WindowPresentations {

inline QString failureTitle() { return QStringLiteral("Actie niet uitgevoerd"); }
inline QString bookletRemovalMessage()
{
    return QStringLiteral("De pagina\u2019s en bijbehorende koppelingen en correcties worden uit het project verwijderd.");
}

WindowAlert failureAlert(const QString& message);
// The step's warning title and text with the undo hint; its confirmation (destructive), "Annuleer".
WindowAlert workflowResetAlert(WorkStep step);
// "Set 3 verwijderen?" with "Verwijder set", or "2 sets verwijderen?" with "Verwijder sets".
WindowAlert bookletRemovalAlert(const BookletToRemove& booklet);

// The presentation the state asks for: the first that is set, in attachment order.
std::optional<WindowPresentation> current(const WindowState& state);
// Whether any of the window's sheets is up or asked for.
bool hasSheet(const WindowState& state);

} // namespace WindowPresentations
} // namespace zv
