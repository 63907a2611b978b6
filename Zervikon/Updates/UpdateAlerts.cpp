/*
 * Turns the outcome of an update check into a Dutch title and text, and shows them in a message
 * box that does not hold up the caller.
 */
#include "Zervikon/Updates/UpdateAlerts.h"

#include <QDir>
#include <QMessageBox>

namespace zv::UpdateAlerts {

Message message(const update::Outcome& outcome)
{
    switch (outcome.kind) {
    case update::Outcome::Kind::upToDate:
        return {QStringLiteral("Je bent bij"), QStringLiteral("Je gebruikt de nieuwste versie van Zervikon.")};
    case update::Outcome::Kind::downloaded:
        // The two-argument arg() fills %1 and %2 in one pass, so a "%1" inside the path stays as
        // it is.
        return {QStringLiteral("Update gedownload"),
                QStringLiteral("Zervikon %1 is gedownload en de handtekening is gecontroleerd:\n%2\n\nInstalleer de update "
                               "met het pakketbeheer van deze computer.")
                    .arg(outcome.item ? outcome.item->shortVersion : QString(), QDir::toNativeSeparators(outcome.archivePath))};
    case update::Outcome::Kind::refused:
    case update::Outcome::Kind::failed:
        // The connection's reason, when there is one, on a line of its own.
        return {QStringLiteral("Updatecontrole mislukt"),
                outcome.detail.isEmpty() ? outcome.message : outcome.message + u'\n' + outcome.detail};
    }
    return {};
}

void show(const update::Outcome& outcome)
{
    const Message m = message(outcome);
    // The box has no parent and show() returns at once, so WA_DeleteOnClose is what frees it.
    auto* box = new QMessageBox(outcome.kind == update::Outcome::Kind::failed || outcome.kind == update::Outcome::Kind::refused
                                    ? QMessageBox::Warning
                                    : QMessageBox::Information,
                                m.title, m.text, QMessageBox::Ok);
    // Detail and path are variable text; automatic detection could take a "<" in them for markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace zv::UpdateAlerts
