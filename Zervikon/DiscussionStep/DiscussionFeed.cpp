/*
 * Turns project records into the texts, states and menu items that the discussion step shows, and
 * keeps nothing between calls. The functions that set or clear the completion mark work on their
 * own copy of the Project and hand it back, so a caller has to store the result. The fit menu
 * reports a choice through the callback it was given.
 */
#include "Zervikon/DiscussionStep/DiscussionFeed.h"

#include "Zervikon/Model/Project.h"

namespace zv::DiscussionFeed {

QString documentTitle(InputKind kind)
{
    return kind == InputKind::solution ? QStringLiteral("Correctiemodel") : QStringLiteral("Toets");
}

InputKind inputKind(DiscussionDocument document)
{
    return document == DiscussionDocument::solution ? InputKind::solution : InputKind::exercise;
}

Heading heading(const QList<Question>& ordered, const std::optional<QString>& selected)
{
    if (selected) {
        for (qsizetype i = 0; i < ordered.size(); ++i)
            if (ordered.at(i).number == *selected) {
                // The position is that of the first question with the found question's id, which
                // differs from i only when ids repeat. With numbers 1, 2 and 3, distinct ids and
                // "2" selected, the result is that question's label and position 1.
                const QUuid id = ordered.at(i).id;
                qsizetype at = i;
                for (qsizetype j = 0; j < ordered.size(); ++j)
                    if (ordered.at(j).id == id) {
                        at = j;
                        break;
                    }
                return {ordered.at(i).displayLabel(), at};
            }
    }
    return {QStringLiteral("Bespreken"), std::nullopt};
}

QString rowAccessibleName(const Question& question)
{
    return question.displayLabel() + QStringLiteral(", maximaal ") + QString::number(question.maxPoints) +
           QStringLiteral(" punten");
}

std::optional<QString> emptyListText(const QList<Question>& questions, const QList<Question>& visible)
{
    if (!visible.isEmpty())
        return std::nullopt;
    return questions.isEmpty() ? QStringLiteral("Geen opgaven") : QStringLiteral("Geen opgaven gevonden");
}

// An absent mark compares unequal to true, so absent and false both count as not discussed.
bool isCompleted(const Project& project) { return project.discussionCompleted == true; }

bool canComplete(const Project& project) { return !isCompleted(project) && !project.questions.isEmpty(); }

std::optional<QString> completionReason(const Project& project)
{
    if (isCompleted(project))
        return QStringLiteral("De toets is besproken. Klik rechts om de bespreking te ontgrendelen.");
    return std::nullopt;
}

Project completed(Project project)
{
    project.discussionCompleted = true;
    return project;
}

Project unlocked(Project project)
{
    project.discussionCompleted.reset();
    return project;
}

QList<ActionMenuItem> fitMenuItems(qint64 pageCount, std::function<void(PDFPageFitRequest::Mode)> request)
{
    const auto item = [&](const QString& title, const QString& symbol, PDFPageFitRequest::Mode mode) {
        ActionMenuItem i;
        i.title = title;
        i.symbol = symbol;
        i.enabled = pageCount > 0;
        // Request and mode are captured by value because the item runs after this function has
        // returned; an empty request makes it do nothing.
        i.perform = [request, mode] {
            if (request)
                request(mode);
        };
        return i;
    };
    return {item(QStringLiteral("Passend maken"), QStringLiteral("arrow.left.and.right"), PDFPageFitRequest::Mode::width),
            item(QStringLiteral("Toon hele pagina"), QStringLiteral("doc"), PDFPageFitRequest::Mode::page)};
}

} // namespace zv::DiscussionFeed
