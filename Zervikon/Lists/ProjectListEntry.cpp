/*
 * Opens the entry sheet over the window with the project's own rows and gives it two callbacks,
 * one to save and one to cancel. A save works on copies: a hook may prepare the project copy, the
 * edit is applied to it, and the result is written to the document before the sheet closes. When
 * applying throws, a notice appears, nothing is written and the sheet stays open with its input.
 */
#include "Zervikon/Lists/ProjectListEntry.h"

#include "Zervikon/Lists/AssessmentListEditing.h"
#include "Zervikon/Lists/ListAlerts.h"
#include "Zervikon/Session/ProjectDocument.h"

namespace zv::ProjectListEntry {

ManualAssessmentEntrySheet* open(QWidget* window, ProjectDocument& document, ManualAssessmentEntryKind kind,
                                 ManualAssessmentEntrySheet::Options options, SaveHooks hooks)
{
    const Project& project = document.project();
    QPointer<ProjectDocument> doc(&document);
    // The callbacks are made before the sheet exists, so they share this slot, which is filled
    // after construction and reads null again once the sheet is destroyed.
    auto holder = std::make_shared<QPointer<ManualAssessmentEntrySheet>>();
    // Taken out here because options is moved into the sheet further down.
    ListAlerts* alerts = options.alerts;
    auto save = [doc, holder, kind, alerts, hooks](const QString& designation, const QList<ManualAssessmentDraftRow>& rows,
                                                   const QSet<QUuid>& removedIDs, bool useDraftOrder) {
        if (!doc)
            return;
        MarkingDocument changed = doc->value();
        Project copy = changed.project;
        if (hooks.preparing)
            hooks.preparing(rows, copy);
        try {
            changed.project = AssessmentListEditing::applying(rows, designation, kind, copy, removedIDs, useDraftOrder);
        } catch (const AssessmentListEditing::EditingError& e) {
            (alerts ? *alerts : ListAlerts::messageBoxes()).notice(*holder, QStringLiteral("Actie niet uitgevoerd"), e.description());
            return;
        }
        if (hooks.write)
            hooks.write(copy, changed);
        else
            doc->write(changed);
        if (*holder)
            (*holder)->dismiss();
    };
    auto cancel = [holder] {
        if (*holder)
            (*holder)->dismiss();
    };
    auto* sheet = new ManualAssessmentEntrySheet(kind, ManualAssessmentEntryModel::projectDesignation(project, kind),
                                                 ManualAssessmentEntryModel::projectRows(project, kind),
                                                 ManualAssessmentEntryModel::protectedRowIDs(project, kind), save, cancel,
                                                 std::move(options), window ? window->window() : nullptr);
    *holder = sheet;
    sheet->open();
    return sheet;
}

} // namespace zv::ProjectListEntry
