#pragma once
// The document mode: which student and question are shown, the heading above the preview and its
// page line, and the guard on the preview's visible-page reports.
#include "Zervikon/AnalysisStep/AnalysisOverprint.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QList>
#include <optional>

namespace zv::AnalysisDocumentMode {

struct Selection {
    const Student* student = nullptr;
    const Question* question = nullptr;
};
Selection selection(const Project& project, const WindowState& state, const QList<Student>& students);

struct Heading {
    AnalysisHeadingValue title;
    std::optional<AnalysisHeadingValue> page;
};
// `pageInView` and `correctionPages` come from the preview; without one pass none and empty.
Heading heading(const Project& project, const QList<Student>& students, const Selection& selection,
                std::optional<qint64> pageInView, const QList<PageRef>& correctionPages);
// The page in view: the reported one for this student and question, else the preview's target page.
qint64 pageInView(const WindowState& state, const Selection& selection, qint64 targetPageIndex);

// "Toets ontbreekt" for a missing student, else "Geen gekoppelde pagina’s".
QString placeholderTitle(const Selection& selection);
// The selected student has a preview (selected and not marked missing).
bool hasPreview(const Selection& selection);

// The preview built for (student, question) reports page `index`; true when it changed the state.
bool reportVisiblePage(WindowState& state, const QUuid& student, const std::optional<QString>& question, qint64 index);

} // namespace zv::AnalysisDocumentMode
