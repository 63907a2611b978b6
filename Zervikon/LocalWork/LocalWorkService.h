#pragma once
// The local work a project window runs in the background: reading names or question labels on scan
// pages and reference documents, and the models and question texts of general comments. A
// recognition runs on a worker thread over a copy of the project and returns the edit that puts
// its results into a project, which the window applies on the UI thread.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Feedback/StudentFeedbackReferences.h"
#include "Zervikon/PDF/PDFSupport.h"
#include "Zervikon/Recognition/OrderedQuestionRecognition.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <variant>

namespace zv {

struct RecognitionRequest {
    ScanRecognitionScope scope = ScanRecognitionScope::names;
    // The pages the teacher chose (none: the whole project) and the pages still to read among them.
    std::optional<QList<PageRef>> selection;
    QList<PageRef> pages;
    QList<InputKind> references;
    bool automatic = false;
    bool confirmRepeat = false;
    Project project;
    // The installed local model's folder; none when it is not installed.
    std::optional<QString> modelDirectory;
    // The system's on-device model may be used (never by automatic runs).
    bool systemModelReady = false;

    // A run the teacher started on a selection reads it as one pupil's work.
    bool selectedOnly() const { return !automatic && selection.has_value(); }
};

// The model readers of one comment run, chosen once when it starts; either may be empty (the
// comments then come from the other, or from the fixed rules).
struct CommentReaders {
    // The installed local model; one helper process serves every comment of the run.
    ModelReader local;
    // The system's on-device model, when it writes Dutch (never for automatic runs).
    ModelReader system;
};

// Puts a run's results into a project; false when it changed nothing.
using ProjectEdit = std::function<bool(Project&)>;

// What a run's result may touch of its window when it is applied, on the UI thread.
struct RecognitionWindow {
    // The window shows the assign or link step.
    bool assigning = false;
    // The project's pages that are selected in the window, in project order.
    QList<PageRef> pagesForModelHint;
    // Shows the names read for the selected pages; true when the first is a student of the project.
    std::function<bool(const QStringList& names, const QList<PageRef>& pages)> showModelHint;
    // The window's page assignment on the project being written; false when refused.
    std::function<bool(Project&, const QList<PageRef>&, const QUuid&)> assign;
};
struct RecognitionEnd {
    bool changed = false;
    // The sentence the window shows for the run ("Eén onleesbare scanpagina is overgeslagen.").
    std::optional<QString> failure;
};
// Puts a run's results into the window's current project. A stopped run's edit keeps only the
// text read before the stop.
using RecognitionEdit = std::function<RecognitionEnd(Project&, const RecognitionWindow&)>;
// A page's text as a run read it, with the bytes of the scan it was read from.
struct RecognizedPageText {
    PageRef page;
    QByteArray scan;
    PDFPageOCR result;
};
// The run is done with the reference documents (it was not stopped on them).
struct ReferenceHeadingsDone {};
// What a run hands its window while it goes on, in order: each reference document's headings as
// soon as they are read, then each page's text as soon as it is read.
using RecognitionStep =
    std::variant<OrderedQuestionRecognition::ReferenceHeadings, ReferenceHeadingsDone, RecognizedPageText>;

// How a run reports from its worker thread: a progress text and a fraction of the whole run (0 to
// 1), either of which may be absent, and the steps its window takes while it goes on. Made from a
// progress function alone, it hands the steps to nobody.
class RecognitionReport {
public:
    using Progress = std::function<void(const std::optional<QString>& text, std::optional<double> fraction)>;
    using Deliver = std::function<void(RecognitionStep)>;

    RecognitionReport() = default;
    RecognitionReport(Progress progress, Deliver deliver) : progress_(std::move(progress)), deliver_(std::move(deliver)) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RecognitionReport> &&
                                                std::is_constructible_v<Progress, F>>>
    RecognitionReport(F&& progress) : progress_(std::forward<F>(progress))
    {
    }

    void operator()(const std::optional<QString>& text, std::optional<double> fraction) const
    {
        if (progress_)
            progress_(text, fraction);
    }
    void deliver(RecognitionStep step) const
    {
        if (deliver_)
            deliver_(std::move(step));
    }

private:
    Progress progress_;
    Deliver deliver_;
};

// A run that could not do its work; the text is shown as the failure of the action.
class LocalWorkError : public std::runtime_error {
public:
    explicit LocalWorkError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    QString description() const { return description_; }

private:
    QString description_;
};

class LocalWorkService {
public:
    virtual ~LocalWorkService() = default;
    // Why nothing can run here; none when the service works.
    virtual std::optional<QString> unavailableReason() const = 0;
    // Worker thread. Throw LocalWorkError on failure; once `stop` is requested, return early with
    // an edit of what was read before.
    virtual RecognitionEdit recognize(const RecognitionRequest& request, std::stop_token stop,
                                      const RecognitionReport& report) = 0;
    // UI thread, when a comment run starts: its readers.
    virtual CommentReaders commentReaders(bool automatic);
    // Worker thread: the excerpts a comment run's prompts quote. Throws CancellationError once
    // `stop` is requested.
    virtual FeedbackExcerpts commentExcerpts(const StudentFeedbackReferences& references, std::stop_token stop);

    // The app's service.
    static std::shared_ptr<LocalWorkService> standard();
};

} // namespace zv
