/*
 * Compares two snapshots of the window's watched values field by field and lists the reactions
 * whose value differs, or nothing when all are equal. The result follows the order of the calls
 * below, which matches the enum and must stay so, because reactions run in that order.
 */
#include "Zervikon/ProjectWindow/WindowReactions.h"

namespace zv {

QList<WindowReaction> changedReactions(const WindowWatch& a, const WindowWatch& b)
{
    using R = WindowReaction;
    QList<R> out;
    // A field added to WindowWatch goes unnoticed until it gets its own call here.
    const auto add = [&](bool differs, R r) {
        if (differs)
            out.append(r);
    };
    add(a.position != b.position, R::position);
    add(a.layout != b.layout, R::layout);
    add(a.projectURL != b.projectURL, R::projectURL);
    add(a.autoInvert != b.autoInvert, R::autoInvert);
    add(a.allAssessed != b.allAssessed, R::allAssessed);
    add(a.darkAppearance != b.darkAppearance, R::appearance);
    add(a.recognitionActivity != b.recognitionActivity, R::recognitionActivity);
    add(a.inspectingSpreadsheet != b.inspectingSpreadsheet, R::spreadsheetActivity);
    // Names and question numbers are sets, so reordering them is no change; `scanFiles` is a list,
    // where a new order does count.
    add(a.studentNames != b.studentNames, R::studentNames);
    add(a.questionNumbers != b.questionNumbers, R::questionNumbers);
    add(a.automaticWork != b.automaticWork, R::automaticWork);
    add(a.analysisSelection != b.analysisSelection, R::analysisSelection);
    add(a.scanFiles != b.scanFiles, R::scanFiles);
    add(a.infoSnapshot != b.infoSnapshot, R::infoSnapshot);
    add(a.notBlocked != b.notBlocked, R::blocked);
    add(a.completion != b.completion, R::completion);
    add(a.completionEffect != b.completionEffect, R::completionEffect);
    add(a.selection != b.selection, R::selection);
    add(a.referenceTab != b.referenceTab, R::referenceTab);
    add(a.assignmentReference != b.assignmentReference, R::assignmentReference);
    add(a.workStep != b.workStep, R::workStep);
    return out;
}

} // namespace zv
