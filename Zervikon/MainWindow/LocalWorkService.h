#pragma once
// The local work a project window runs in the background: reading names or question labels on scan
// pages and reference documents, and drafting general comments. A service runs on a worker thread:
// a recognition over a copy of the project returns the edit that puts its results into a project,
// which the window applies on the UI thread; a comment draft returns the text for one pupil.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/StudentFeedbackEvidence.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace zv {

struct RecognitionRequest {
    ScanRecognitionScope scope = ScanRecognitionScope::names;
    QList<PageRef> pages;
    QList<InputKind> references;
    bool automatic = false;
    Project project;
};

// What comments are written against: the questions and the two reference documents.
struct StudentFeedbackReferences {
    QList<Question> questions;
    std::optional<QByteArray> exercise;
    std::optional<QByteArray> solution;
    friend bool operator==(const StudentFeedbackReferences&, const StudentFeedbackReferences&) = default;
};

struct CommentDraftRequest {
    StudentFeedbackEvidence evidence;
    StudentFeedbackReferences references;
    QString projectName;
    bool automatic = false;
};

// A drafted general comment and the models that answered while it was written.
struct DraftedComment {
    QString text;
    QSet<LocalRecognitionModel> models;
};

// Puts a run's results into a project; false when it changed nothing.
using ProjectEdit = std::function<bool(Project&)>;
// Called on the worker thread with the units done and the units in all.
using WorkProgress = std::function<void(qint64 completed, qint64 total)>;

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
    // Worker thread. Throw LocalWorkError on failure; return early when `stop` is requested.
    virtual ProjectEdit recognize(const RecognitionRequest& request, std::stop_token stop, const WorkProgress& progress) = 0;
    // One pupil's comment; returns early when `stop` is requested (the result is then dropped).
    virtual DraftedComment draftComment(const CommentDraftRequest& request, std::stop_token stop) = 0;

    // The app's service.
    static std::shared_ptr<LocalWorkService> standard();
};

} // namespace zv
