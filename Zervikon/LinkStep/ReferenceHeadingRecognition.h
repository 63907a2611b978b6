#pragma once
// The search for the questions' headings on the exercise and solution PDFs: it runs on the thread
// pool, is cancelled when the window asks or goes away, drops a result whose document or question
// list changed meanwhile, and merges what it found into the questions in one write.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/ReferenceLocation.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QMap>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

namespace zv {

namespace ReferenceHeadings {
struct Found {
    QMap<QString, ReferenceLocation> primary;         // question number → first location
    QMap<QString, QList<ReferenceLocation>> sections; // with the pages the question continues on
};
// The headings of the questions in the PDF; empty for an unreadable document. Runs on a worker.
Found recognize(const QByteArray& pdf, const QList<Question>& questions, const std::atomic_bool& cancelled);
// The questions with the recognised frames merged in.
QList<Question> merge(const QList<Question>& current, const QList<Question>& startedWith, InputKind kind,
                      qint64 pageCount, const Found& found, bool preservesExistingFrames);
} // namespace ReferenceHeadings

class ReferenceHeadingRecognition final : public QObject {
public:
    using Recognizer = std::function<ReferenceHeadings::Found(const QByteArray&, const QList<Question>&,
                                                              const std::atomic_bool&)>;
    struct Host {
        std::function<const Project&()> project;
        std::function<const WindowState&()> state;
        std::function<void(const std::function<void(WindowState&)>&)> update;
        std::function<void(const Project&, const QString&)> write;
    };

    explicit ReferenceHeadingRecognition(Host host, QObject* parent = nullptr);
    ~ReferenceHeadingRecognition() override;

    Recognizer recognizer = &ReferenceHeadings::recognize;
    std::function<QList<Question>(const QList<Question>&, const QList<Question>&, InputKind, qint64,
                                  const ReferenceHeadings::Found&, bool)>
        merger = &ReferenceHeadings::merge;
    // Runs once a result was stored or dropped.
    std::function<void(InputKind, bool stored)> finished;

    // Recognises the document of `kind` off the UI thread; a run of the same document is replaced.
    // False when the document has no bytes.
    bool start(InputKind kind, bool preservingConfirmed);
    void cancel();
    // After a project change: stops the searches whose document or question list changed.
    void projectChanged();
    bool isRunning() const { return !runs_.isEmpty(); }

private:
    struct Run {
        std::shared_ptr<std::atomic_bool> cancelled;
        quint64 generation = 0;
        ReferenceRequest request;
    };
    void deliver(InputKind kind, quint64 generation, const ReferenceRequest& request,
                 const QList<Question>& startedWith, bool preserving, const ReferenceHeadings::Found& found);

    Host host_;
    QMap<InputKind, Run> runs_;
    quint64 generation_ = 0;
};

} // namespace zv
