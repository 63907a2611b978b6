#pragma once
// What one content change of a project document touched: the revisions on both sides, the kinds
// of data (aspects) that differ, and the students and scan pages concerned. Panes refresh only
// what a change names, the way Okular's observers are told which page changed and in what.
#include "Zervikon/Model/PageRef.h"

#include <QFlags>
#include <QSet>
#include <QUuid>
#include <QtGlobal>

namespace zv {
class MarkingDocument;
struct Project;

struct ProjectChange {
    enum class Aspect : quint32 {
        // Students added, removed, renamed or reordered.
        roster = 1u << 0,
        // Per student: scores, marks and notes, not attempted and missing work, placements,
        // comments, second corrections, remembered methods, proposals, general comments.
        marks = 1u << 1,
        // Per student: pages, assignment status, question pages, halves, anchors and boundary
        // overrides; the manual linking sets, their orders and the ungrouped pages.
        links = 1u << 2,
        // Scan files: added, removed, reordered, renamed, their bytes, removed pages, booklet
        // groups and overprint sheets.
        scans = 1u << 3,
        // The question list and whether it has explicit categories.
        questions = 1u << 4,
        // The exercise and solution PDFs.
        references = 1u << 5,
        // The workbook bytes, its name, import mapping and export switches.
        workbook = 1u << 6,
        // Page analyses, cloud frame proposals, manual name and score regions, suppressions.
        recognition = 1u << 7,
        // Grading method, export options, norm and grade method, finalised and discussion flags,
        // class and exam names, header fields, the exam paper, version and trial flag.
        settings = 1u << 8,
        // Window frame, workspace resume and PDF views, the window placement.
        workspace = 1u << 9,
    };
    Q_DECLARE_FLAGS(Aspects, Aspect)

    quint64 revisionBefore = 0;
    quint64 revisionAfter = 0;
    Aspects aspects;
    // Students added, removed or with a changed record (roster, marks or links); a reorder of
    // the roster alone names nobody.
    QSet<QUuid> students;
    // Scan pages whose own data changed or that changed data refers to (before or after): pages
    // of changed scans, analyses, regions and suppressions, linking sets and orders, student page
    // lists, question pages and boundary overrides, and the pages of changed marks, placements,
    // comments and annotations. A changed score or flag without a page names only its student.
    QSet<PageRef> pages;

    bool isEmpty() const { return !aspects; }
    bool touches(Aspect aspect) const { return aspects.testFlag(aspect); }
    bool touchesAny(Aspects any) const { return bool(aspects & any); }

    // The difference between two values of a document, revisions left at 0. Shared data is
    // compared first and values only after; blobs (scan, reference, workbook and exam-paper
    // bytes) count as changed unless they share their data or are both empty.
    static ProjectChange between(const Project& before, const Project& after);
    static ProjectChange between(const MarkingDocument& before, const MarkingDocument& after);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ProjectChange::Aspects)

} // namespace zv
