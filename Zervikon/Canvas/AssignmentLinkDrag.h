#pragma once
// What a sidebar row drags onto pages and set headers, the private MIME type it travels under and
// the codec of its payload. A payload is only ever taken from a drag of this process; a decoded
// payload is checked against the current project before it may land.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/PageRef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace zv {

// Where a drag over a set heading or a page row lands.
enum class AssignmentSetDropPosition { before, onHeader, after };

struct Project;

struct AssignmentDragItem {
    // The order is fixed and decides the derived properties.
    enum class Kind { student, studentQuestion, referenceQuestion, scanPages, scanSet };
    Kind kind = Kind::student;
    QUuid studentID;                         // student, studentQuestion
    QString number;                          // studentQuestion, referenceQuestion
    InputKind referenceKind = InputKind::exercise; // referenceQuestion: exercise or solution
    QList<PageRef> pages;                    // scanPages, scanSet
    std::optional<QUuid> suggestedStudent;   // scanPages

    static AssignmentDragItem student(QUuid id);
    static AssignmentDragItem studentQuestion(QUuid studentID, QString number);
    static AssignmentDragItem referenceQuestion(InputKind kind, QString number);
    static AssignmentDragItem scanPages(QList<PageRef> pages, std::optional<QUuid> suggestedStudent = std::nullopt);
    static AssignmentDragItem scanSet(QList<PageRef> pages);

    bool isQuestion() const { return kind == Kind::studentQuestion || kind == Kind::referenceQuestion; }
    bool movesSets() const { return kind == Kind::scanPages || kind == Kind::scanSet; }
    // What a drop onto a set header does: copy (a student), move (pages and sets), none (questions).
    std::optional<Qt::DropAction> setDropOperation() const;
    // The item as it lands on a page: scan pages with a suggested student become that student;
    // scan pages without one and scan sets do not land on pages.
    std::optional<AssignmentDragItem> pdfItem() const;
    // The tooltip of a row that drags this item.
    QString helpText() const;

    friend bool operator==(const AssignmentDragItem&, const AssignmentDragItem&) = default;
};

namespace AssignmentLinkDrag {

inline constexpr char mimeType[] = "nl.velmora.zervikon.assignment-link";

// Compact JSON of the item.
QByteArray encode(const AssignmentDragItem& item);
// The item of a payload; none for anything that is not exactly an encoded item (unknown kind,
// missing or malformed identifiers, a reference kind other than exercise or solution, a page
// without a scan or with a negative index, a question without a label, more than 10000 pages).
std::optional<AssignmentDragItem> decode(const QByteArray& payload);

// Whether every student, question, reference document and page the item names exists in the
// project (a scan page also within its scan's page count).
bool belongsTo(const AssignmentDragItem& item, const Project& project);

} // namespace AssignmentLinkDrag
} // namespace zv
