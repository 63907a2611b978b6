/*
 * Provides the app's local work service, a stateless object that passes recognition and comment
 * drafting on to the functions doing the work; their exceptions reach the caller unchanged.
 */
#include "Zervikon/MainWindow/LocalWorkService.h"

#include "Zervikon/MainWindow/LocalRecognitionRun.h"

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
    DraftedComment draftComment(const CommentDraftRequest& request, std::stop_token stop) override
    {
        return draftStudentComment(request, stop);
    }
};

} // namespace

std::shared_ptr<LocalWorkService> LocalWorkService::standard()
{
    // Created on the first call, once even when threads race for it; later calls return the same
    // instance.
    static const std::shared_ptr<LocalWorkService> service = std::make_shared<AppLocalWork>();
    return service;
}

} // namespace zv
