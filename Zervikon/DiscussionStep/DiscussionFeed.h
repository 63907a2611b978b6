#pragma once
// What the discussion step shows and writes: the heading of the selected question, the rows'
// texts, the completion mark and its reason, and the fit menu of a document pane. No widgets.
#include "Zervikon/Canvas/PDFPageFitRequest.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zv {
struct Project;

namespace DiscussionFeed {

// The document's name in its pane and in the picker.
QString documentTitle(InputKind kind);
InputKind inputKind(DiscussionDocument document);

struct Heading {
    QString title;
    // The question's index in the workspace's (sorted, unfiltered) list.
    std::optional<qsizetype> position;
    friend bool operator==(const Heading&, const Heading&) = default;
};
// "Bespreken" when nothing or an unknown number is selected.
Heading heading(const QList<Question>& ordered, const std::optional<QString>& selected);

// "Opgave 3, maximaal 4 punten".
QString rowAccessibleName(const Question& question);
// The line shown when the list is empty, or none.
std::optional<QString> emptyListText(const QList<Question>& questions, const QList<Question>& visible);

bool isCompleted(const Project& project);
bool canComplete(const Project& project);
// The completion button's reason while it is disabled for a discussed test.
std::optional<QString> completionReason(const Project& project);
// The project marked as discussed, and with the mark taken away (absent, not false).
Project completed(Project project);
Project unlocked(Project project);

// "Passend maken" and "Toon hele pagina", enabled only for a document with pages.
QList<ActionMenuItem> fitMenuItems(qint64 pageCount, std::function<void(PDFPageFitRequest::Mode)> request);

} // namespace DiscussionFeed
} // namespace zv
