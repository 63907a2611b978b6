/*
 * Connects project windows to the recognition run and to the model readers for comments.
 * Recognition is handed straight to the run, while comment readers are picked once per comment run
 * and may both stay empty.
 */
#include "Zervikon/LocalWork/LocalWorkService.h"

#include "Zervikon/LocalWork/LocalRecognitionRun.h"
#include "Zervikon/Recognition/LocalQwenRun.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Recognition/SystemLanguageModel.h"

namespace zv {

namespace {

class AppLocalWork final : public LocalWorkService {
public:
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    RecognitionEdit recognize(const RecognitionRequest& request, std::stop_token stop,
                              const RecognitionReport& report) override
    {
        return LocalRecognitionRun::run(request, stop, report);
    }
};

// The system model's comment reader: no images, its own limit of 150 answer tokens.
QString appleFeedbackReader(const QString& instructions, const QString& prompt, const QList<QImage>&, int,
                            std::stop_token stop)
{
    // A missing answer becomes an exception, so the caller never mistakes it for an empty comment.
    if (const std::optional<QString> answer = Recognition::generateStudentFeedback(instructions, prompt, stop))
        return *answer;
    throw LocalQuestionReadError(LocalQuestionReadError::Case::invalidModelResponse);
}

} // namespace

CommentReaders LocalWorkService::commentReaders(bool automatic)
{
    CommentReaders readers;
    if (const std::shared_ptr<LocalQwenRun> run = LocalQwenRun::open(QwenModelStore::shared().installedDirectory()))
        readers.local = run->reader();
    // Testing `automatic` first spares automatic runs the availability query.
    if (!automatic && Recognition::appleFeedbackAvailable())
        readers.system = appleFeedbackReader;
    return readers;
}

FeedbackExcerpts LocalWorkService::commentExcerpts(const StudentFeedbackReferences& references, std::stop_token stop)
{
    return references.excerpts(stop);
}

std::shared_ptr<LocalWorkService> LocalWorkService::standard()
{
    // Created on the first call and shared by later callers. The object has no fields of its own,
    // so concurrent runs share no state through it.
    static const std::shared_ptr<LocalWorkService> service = std::make_shared<AppLocalWork>();
    return service;
}

} // namespace zv
