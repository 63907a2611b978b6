/*
 * Builds drag items, derives what each kind may do, and carries them through a drag as compact
 * JSON. A row's item goes through encode into the payload; decode rebuilds it through the same
 * factory functions and refuses the whole payload on the first bad field. Decoding checks form
 * only, so belongsTo must still compare the result with the project before it is used. The kind
 * decides which fields are written, read and checked.
 */
#include "Zervikon/Canvas/AssignmentLinkDrag.h"

#include "Zervikon/Model/Project.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace zv {

// Like the other factories, sets just the fields its kind uses. The rest keep their defaults,
// which matters because the defaulted equality compares every field.
AssignmentDragItem AssignmentDragItem::student(QUuid id)
{
    AssignmentDragItem item;
    item.kind = Kind::student;
    item.studentID = id;
    return item;
}

AssignmentDragItem AssignmentDragItem::studentQuestion(QUuid studentID, QString number)
{
    AssignmentDragItem item;
    item.kind = Kind::studentQuestion;
    item.studentID = studentID;
    item.number = std::move(number);
    return item;
}

AssignmentDragItem AssignmentDragItem::referenceQuestion(InputKind kind, QString number)
{
    AssignmentDragItem item;
    item.kind = Kind::referenceQuestion;
    item.referenceKind = kind;
    item.number = std::move(number);
    return item;
}

AssignmentDragItem AssignmentDragItem::scanPages(QList<PageRef> pages, std::optional<QUuid> suggestedStudent)
{
    AssignmentDragItem item;
    item.kind = Kind::scanPages;
    item.pages = std::move(pages);
    item.suggestedStudent = suggestedStudent;
    return item;
}

AssignmentDragItem AssignmentDragItem::scanSet(QList<PageRef> pages)
{
    AssignmentDragItem item;
    item.kind = Kind::scanSet;
    item.pages = std::move(pages);
    return item;
}

std::optional<Qt::DropAction> AssignmentDragItem::setDropOperation() const
{
    switch (kind) {
    case Kind::student: return Qt::CopyAction;
    case Kind::scanPages:
    case Kind::scanSet: return Qt::MoveAction;
    case Kind::studentQuestion:
    case Kind::referenceQuestion: return std::nullopt;
    }
    return std::nullopt;
}

// The page list is dropped in the conversion: three scan pages suggested for one student land as
// that student alone.
std::optional<AssignmentDragItem> AssignmentDragItem::pdfItem() const
{
    switch (kind) {
    case Kind::student:
    case Kind::studentQuestion:
    case Kind::referenceQuestion: return *this;
    case Kind::scanPages:
        if (suggestedStudent)
            return student(*suggestedStudent);
        return std::nullopt;
    case Kind::scanSet: return std::nullopt;
    }
    return std::nullopt;
}

QString AssignmentDragItem::helpText() const
{
    switch (kind) {
    case Kind::student:
        return QStringLiteral("Sleep de leerling naar een setkop om toe te wijzen. Rechtsklik om de status te wijzigen.");
    case Kind::studentQuestion:
    case Kind::referenceQuestion: return QStringLiteral("Sleep naar de juiste plek op de pagina");
    case Kind::scanPages:
    case Kind::scanSet: return QStringLiteral("Sleep om te verplaatsen");
    }
    return {};
}

namespace AssignmentLinkDrag {

namespace {

constexpr qsizetype maxPages = 10000;

// These names are the payload format. decode compares against the same literals, so a name changed
// here must change there too.
const char* kindName(AssignmentDragItem::Kind kind)
{
    switch (kind) {
    case AssignmentDragItem::Kind::student: return "student";
    case AssignmentDragItem::Kind::studentQuestion: return "studentQuestion";
    case AssignmentDragItem::Kind::referenceQuestion: return "referenceQuestion";
    case AssignmentDragItem::Kind::scanPages: return "scanPages";
    case AssignmentDragItem::Kind::scanSet: return "scanSet";
    }
    return "";
}

// QUuid::fromString gives a null id for malformed text, so the null test covers both bad text and
// a null id.
std::optional<QUuid> uuid(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull())
        return std::nullopt;
    return id;
}

// All or nothing: one bad entry refuses the list instead of being skipped. An empty array passes
// here and is refused later by belongsTo.
std::optional<QList<PageRef>> pages(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    // Tested before reserve, so the payload cannot dictate a larger allocation.
    if (array.size() > maxPages)
        return std::nullopt;
    QList<PageRef> result;
    result.reserve(array.size());
    for (const QJsonValue& entry : array) {
        // An entry that is not an object becomes an empty one, and then fails on its absent scan
        // id.
        const QJsonObject page = entry.toObject();
        const std::optional<QUuid> scan = uuid(page.value("scan"));
        const QJsonValue index = page.value("page");
        if (!scan || !index.isDouble())
            return std::nullopt;
        const double i = index.toDouble();
        // The negated comparison also catches NaN, and the upper bound comes before the cast so
        // that the conversion to qint64 stays defined. The last test refuses fractions: 2.5 casts
        // to 2 and differs, while 3.0 passes as page 3.
        if (!(i >= 0) || i > 1e9 || i != double(qint64(i)))
            return std::nullopt;
        result.append(PageRef{*scan, qint64(i)});
    }
    return result;
}

} // namespace

QByteArray encode(const AssignmentDragItem& item)
{
    QJsonObject o;
    o.insert("kind", kindName(item.kind));
    using Kind = AssignmentDragItem::Kind;
    if (item.kind == Kind::student || item.kind == Kind::studentQuestion)
        o.insert("student", item.studentID.toString(QUuid::WithoutBraces));
    if (item.isQuestion())
        o.insert("number", item.number);
    if (item.kind == Kind::referenceQuestion)
        o.insert("document", item.referenceKind == InputKind::solution ? "solution" : "exercise");
    if (item.movesSets()) {
        QJsonArray list;
        // JSON numbers are doubles, which hold every index that decode accepts exactly.
        for (const PageRef& p : item.pages)
            list.append(QJsonObject{{"scan", p.scanID.toString(QUuid::WithoutBraces)}, {"page", double(p.pageIndex)}});
        o.insert("pages", list);
    }
    if (item.kind == Kind::scanPages && item.suggestedStudent)
        o.insert("suggestedStudent", item.suggestedStudent->toString(QUuid::WithoutBraces));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<AssignmentDragItem> decode(const QByteArray& payload)
{
    // Limits the parser's work. A full list of 10000 pages at roughly 60 bytes each needs about
    // 600 KB, well below this.
    if (payload.size() > 4 * 1024 * 1024)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const QString kind = o.value("kind").toString();
    // Trimming serves only the blank test. The label is returned with its spaces, since belongsTo
    // compares it with the question number exactly.
    const auto number = [&]() -> std::optional<QString> {
        const QJsonValue v = o.value("number");
        if (!v.isString() || v.toString().trimmed().isEmpty())
            return std::nullopt;
        return v.toString();
    };
    if (kind == QLatin1String("student")) {
        if (const auto id = uuid(o.value("student")))
            return AssignmentDragItem::student(*id);
        return std::nullopt;
    }
    if (kind == QLatin1String("studentQuestion")) {
        const auto id = uuid(o.value("student"));
        const auto label = number();
        if (!id || !label)
            return std::nullopt;
        return AssignmentDragItem::studentQuestion(*id, *label);
    }
    if (kind == QLatin1String("referenceQuestion")) {
        const QString document = o.value("document").toString();
        const auto label = number();
        // Both names are tested here because the choice below treats everything except "solution"
        // as an exercise.
        if (!label || (document != QLatin1String("exercise") && document != QLatin1String("solution")))
            return std::nullopt;
        return AssignmentDragItem::referenceQuestion(
            document == QLatin1String("solution") ? InputKind::solution : InputKind::exercise, *label);
    }
    if (kind == QLatin1String("scanPages") || kind == QLatin1String("scanSet")) {
        const auto list = pages(o.value("pages"));
        if (!list)
            return std::nullopt;
        if (kind == QLatin1String("scanSet"))
            return AssignmentDragItem::scanSet(*list);
        std::optional<QUuid> suggested;
        // A missing key means no suggestion, but a key that is present with a bad id refuses the
        // payload.
        if (o.contains("suggestedStudent")) {
            suggested = uuid(o.value("suggestedStudent"));
            if (!suggested)
                return std::nullopt;
        }
        return AssignmentDragItem::scanPages(*list, suggested);
    }
    return std::nullopt;
}

// Looks everything up by value in the project as it is now, so an item whose student or page was
// removed during the drag no longer passes.
bool belongsTo(const AssignmentDragItem& item, const Project& project)
{
    const auto hasStudent = [&](const QUuid& id) {
        return std::any_of(project.students.begin(), project.students.end(), [&](const Student& s) { return s.id == id; });
    };
    const auto hasQuestion = [&](const QString& number) {
        return std::any_of(project.questions.begin(), project.questions.end(),
                           [&](const Question& q) { return q.number == number; });
    };
    const auto hasPage = [&](const PageRef& page) {
        return std::any_of(project.scans.begin(), project.scans.end(), [&](const ScanFile& scan) {
            // Page indexes count from zero: a scan of 4 pages accepts 0 to 3.
            return scan.id == page.scanID && page.pageIndex >= 0 && page.pageIndex < scan.pageCount();
        });
    };
    using Kind = AssignmentDragItem::Kind;
    switch (item.kind) {
    case Kind::student: return hasStudent(item.studentID);
    case Kind::studentQuestion: return hasStudent(item.studentID) && hasQuestion(item.number);
    // The question number alone is not enough; the project must also hold the document the item
    // refers to.
    case Kind::referenceQuestion: {
        const bool hasDocument = item.referenceKind == InputKind::solution ? bool(project.solution) : bool(project.exercise);
        return hasDocument && hasQuestion(item.number);
    }
    case Kind::scanPages:
        if (item.suggestedStudent && !hasStudent(*item.suggestedStudent))
            return false;
        // Once the suggested student is known to exist, scan pages need the same page check as a
        // set.
        [[fallthrough]];
    case Kind::scanSet:
        // all_of is true for an empty list, so emptiness has to be refused separately.
        return !item.pages.isEmpty() && std::all_of(item.pages.begin(), item.pages.end(), hasPage);
    }
    return false;
}

} // namespace AssignmentLinkDrag
} // namespace zv
