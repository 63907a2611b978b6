#pragma once
// The statistics page of the analysis step: the class's results in panels (norm, class summary,
// key figures, categories, questions, students) with the actions that end grading. It derives
// what it shows once per project change and writes the project only through its document, one
// undo step per write.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Results/ResultsPresentation.h"

#include <QLocale>
#include <QScrollArea>
#include <functional>
#include <memory>

namespace zv {
class Preferences;
class ProjectDocument;
class WindowAlerts;
class ZervikonAccount;

struct ResultsViewContext {
    ProjectDocument& document;
    Preferences& preferences;
    WindowAlerts& alerts;
    // The copy confirmation times out on it.
    Scheduler& clock;
    ZervikonAccount* account = nullptr;
    // The window's spreadsheet export.
    std::function<void()> exportExcel;
    // Puts plain text on the clipboard; false when it was refused. The system clipboard when unset.
    std::function<bool(const QString&)> copyText;
    // The teacher's locale picks the class summary's language; shown numbers are always Dutch.
    QLocale locale = QLocale();
};

class ResultsView : public QScrollArea {
public:
    explicit ResultsView(ResultsViewContext context, QWidget* parent = nullptr);
    ~ResultsView() override;

    // A recognition run of the window is in progress (the export waits for it).
    void setRecognizing(bool recognizing);

    const ResultsPresentation& presentation() const;
    // How many times the page was derived (once per change of the project or the summary template).
    quint64 derivationCount() const;
    // The class summary was copied and the confirmation shows.
    bool showsCopied() const;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

} // namespace zv
