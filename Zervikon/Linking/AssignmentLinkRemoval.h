#pragma once
// Removing question links, reference frames and exam-paper header regions from pages, with the
// removed labels and fields recorded as suppressed there. Each function returns whether it
// changed the project; nothing fails.
#include "Zervikon/Model/ExamPaperField.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/PageRef.h"

#include <QSet>
#include <QString>
#include <optional>

namespace zv {
class LinkingValues;
struct Project;

namespace AssignmentLinkRemoval {

// Whether a question region of a pupil touches one of the pages.
bool questions(const QSet<PageRef>& pages, const Project& project);
bool questions(const QSet<PageRef>& pages, const LinkingValues& linking);

// Unlinks the question `only` (every known question when absent) on the present pages.
bool removeQuestions(const QSet<PageRef>& pages, Project& project, const std::optional<QString>& only = std::nullopt);

// Removes the question frames (of `only`, or of every question) from one page of the exercise
// or solution PDF.
bool removeReferenceQuestions(qint64 page, InputKind kind, Project& project,
                              const std::optional<QString>& only = std::nullopt);

// Removes the header boxes (`only`, or all three) on the present pages; removing the name box
// also unlinks every question there and unassigns the pages.
bool removeHeaders(const QSet<PageRef>& pages, Project& project, std::optional<ExamPaperField> only = std::nullopt);

} // namespace AssignmentLinkRemoval
} // namespace zv
