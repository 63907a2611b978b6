#pragma once
// The panels and alerts of the exam-paper library window: the free-standing open panel for a
// blank PDF, the error alert "Examenpapier", the rename dialog and the removal confirmation.
// Window-modal dialogs in the app; tests answer them.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zv {

class ExamPaperLibraryPresenter {
public:
    virtual ~ExamPaperLibraryPresenter() = default;
    // Shows the open panel "Importeer blanco examenpapier" (one PDF) on its own and returns at
    // once; `done` gets the picked file, or none when the panel ends otherwise.
    virtual void choosePDF(QWidget* over, std::function<void(std::optional<QString>)> done) = 0;
    // The alert titled "Examenpapier" with `message` as plain text and "OK".
    virtual void showError(QWidget* over, const QString& message) = 0;
    // The dialog "Naam wijzigen" with the field "Naam" holding `name`: the text as typed on
    // "Bewaar", none on "Annuleer" or any other way of closing it.
    virtual std::optional<QString> askName(QWidget* over, const QString& name) = 0;
    // "Examenpapier verwijderen?" with "Verwijder" and the cancel button; true on "Verwijder".
    virtual bool confirmRemoval(QWidget* over) = 0;

    // The dialogs of the app.
    static ExamPaperLibraryPresenter& dialogs();
};

// The texts of the dialogs.
namespace ExamPaperLibraryTexts {
QString alertTitle();         // "Examenpapier"
QString openPanelTitle();     // "Importeer blanco examenpapier"
QString renameTitle();        // "Naam wijzigen"
QString removalTitle();       // "Examenpapier verwijderen?"
QString removalMessage();
} // namespace ExamPaperLibraryTexts

} // namespace zv
