/*
 * Works out everything the review sheet displays from one set of inputs, keeping no state between
 * calls. `derive` copies the context, builds a row per plan entry in plan order, and then sets the
 * messages and buttons from the `submitted` and `isRunning` flags. A row's status text comes from
 * the transfer once it has recorded a state for that entry, and from the entry's readiness until
 * then.
 */
#include "Zervikon/SchoolService/SomtodayReviewPresentation.h"

namespace zv {

namespace {

using Readiness = SomtodayPlan::Entry::Readiness;
using RowState = SomtodayTransfer::RowState;

// Shown where a row has no current or new grade, so that the cell isn't blank.
const QString enDash = QStringLiteral("\u2013");

} // namespace

QString SomtodayReviewPresentation::readinessLabel(Readiness readiness)
{
    // There is no `default`, which lets compilers warn when a new enumerator has no label. The
    // empty return below covers values outside the enum.
    switch (readiness) {
    case Readiness::ready: return QStringLiteral("Klaar voor invoer");
    case Readiness::equal: return QStringLiteral("Cijfer is al gelijk");
    case Readiness::existingDifferent: return QStringLiteral("Bestaand cijfer wijkt af");
    case Readiness::requiresMapping: return QStringLiteral("Controleer de leerlingkoppeling");
    case Readiness::missing: return QStringLiteral("Leerling ontbreekt");
    case Readiness::ambiguous: return QStringLiteral("Leerlingkoppeling is niet uniek");
    case Readiness::invalidGrade: return QStringLiteral("Controleer het cijfer");
    case Readiness::readOnly: return QStringLiteral("Invoerveld is geblokkeerd");
    }
    return {};
}

QString SomtodayReviewPresentation::rowStateLabel(RowState state)
{
    switch (state) {
    case RowState::planned: return QStringLiteral("Nog niet ingevoerd");
    case RowState::writeStarted: return QStringLiteral("Invoer wordt opgeslagen…");
    case RowState::saveAcknowledged: return QStringLiteral("Opgeslagen; controleren…");
    case RowState::readBackConfirmed: return QStringLiteral("Opgeslagen en gecontroleerd");
    case RowState::skipped: return QStringLiteral("Overgeslagen");
    case RowState::failedBeforeWrite: return QStringLiteral("Niet ingevoerd");
    case RowState::confirmedNotSaved: return QStringLiteral("Niet opgeslagen");
    case RowState::unknownOutcome: return QStringLiteral("Status onzeker");
    }
    return {};
}

// Green is kept for a grade that was read back. `saveAcknowledged` stays neutral because the check
// is still to come.
SomtodayReviewPresentation::Tone SomtodayReviewPresentation::rowStateTone(RowState state)
{
    switch (state) {
    case RowState::readBackConfirmed: return Tone::green;
    case RowState::failedBeforeWrite:
    case RowState::confirmedNotSaved:
    case RowState::unknownOutcome: return Tone::orange;
    // Covers `planned`, `writeStarted`, `saveAcknowledged` and `skipped`. A state added later
    // lands here too, without a compiler warning.
    default: return Tone::secondary;
    }
}

QString SomtodayReviewPresentation::note()
{
    return QStringLiteral("Bestaande afwijkende cijfers worden alleen vervangen als je ze aanvinkt. Cijfers kunnen na "
                          "opslag zichtbaar zijn volgens de instellingen van je school.");
}

QString SomtodayReviewPresentation::uncertainWarning()
{
    return QStringLiteral("Niet zeker of dit cijfer is opgeslagen. Controleer Somtoday voordat je opnieuw probeert.");
}

QString SomtodayReviewPresentation::stoppedOnRequestText()
{
    return QStringLiteral("De invoer is op jouw verzoek gestopt. De overige cijfers zijn niet ingevoerd.");
}

// The input holds the plan, the row states and the selection by reference, so they must live until
// this returns; the result keeps its own values.
SomtodayReviewPresentation SomtodayReviewPresentation::derive(const Input& in)
{
    SomtodayReviewPresentation p;
    const SomtodayContext& c = in.plan.context;
    // The order here is the order of the lines in the result. Any attempt other than `original` is
    // labelled as a resit.
    p.context = {
        {QStringLiteral("School"), c.schoolName},
        {QStringLiteral("Docent"), c.teacherName},
        {QStringLiteral("Schooljaar"), c.schoolYear},
        {QStringLiteral("Klas en vak"), c.groupName + QStringLiteral(" \u00B7 ") + c.subjectName},
        {QStringLiteral("Dossier"), c.dossierName},
        {QStringLiteral("Periode"), c.periodID},
        {QStringLiteral("Toets"), c.testName},
        {QStringLiteral("Soort"), c.attempt == SomtodayContext::Attempt::original ? QStringLiteral("Oorspronkelijke toets")
                                                                                 : QStringLiteral("Herkansing")},
    };
    for (const SomtodayPlan::Entry& e : in.plan.entries) {
        Row row;
        row.id = e.id;
        row.name = e.name;
        // The tick follows the selection alone, so after submission a row still shows that it was
        // chosen although it can no longer be changed.
        row.checked = in.selected.contains(e.id);
        row.checkable = e.maySelect() && !in.submitted;
        // A field that was empty on the page and an entry without a matched value look the same:
        // both show the dash.
        row.current = e.expectedValue && !e.expectedValue->isEmpty() ? *e.expectedValue : enDash;
        row.next = e.newGrade ? e.newGrade->text() : enDash;
        // Readiness describes the page as it was when the plan was made, so a recorded transfer
        // state takes precedence. Rows without one keep the neutral tone.
        if (const auto state = in.rowStates.constFind(e.id); state != in.rowStates.cend()) {
            row.status = rowStateLabel(*state);
            row.tone = rowStateTone(*state);
            // A single uncertain row is enough to raise the warning for the whole sheet.
            if (*state == RowState::unknownOutcome)
                p.showsUncertainWarning = true;
        } else {
            row.status = readinessLabel(e.readiness);
        }
        p.rows.append(std::move(row));
    }
    p.failure = in.failure;
    // `stoppedOnRequest` only chooses the wording; without a stop reason there is no stop text,
    // even if it is set.
    if (in.stopReason)
        p.stopText = in.stoppedOnRequest ? stoppedOnRequestText() : in.stopReason->errorDescription();
    // While a transfer runs, the close button stops it instead of merely closing the sheet, and
    // its title changes to match.
    p.closeStopsTransfer = in.isRunning;
    p.closeTitle = in.isRunning ? QStringLiteral("Stop na het huidige cijfer") : QStringLiteral("Sluiten");
    if (!in.submitted) {
        p.rightSide = RightSide::enterButton;
        // With three ids selected the title reads "3 cijfers invoeren".
        p.enterTitle = QStringLiteral("%1 cijfers invoeren").arg(in.selected.size());
        // An empty selection would be refused by `confirm`, so the button is off until something
        // is ticked, and also while a transfer is running.
        p.enterEnabled = !in.selected.isEmpty() && !in.isRunning;
    } else {
        // Once submitted, the enter button doesn't come back: progress shows during the run and
        // nothing after it.
        p.rightSide = in.isRunning ? RightSide::progress : RightSide::nothing;
    }
    return p;
}

} // namespace zv
