// Stand-in until page recognition and comment generation are built: the service reports that it
// is not available and never runs.
#include "Zervikon/MainWindow/LocalWorkService.h"

namespace zv {

namespace {

QString notAvailable() { return QStringLiteral("Lokale herkenning is niet beschikbaar in deze versie van Zervikon."); }

class UnavailableLocalWork final : public LocalWorkService {
public:
    std::optional<QString> unavailableReason() const override { return notAvailable(); }
    ProjectEdit recognize(const RecognitionRequest&, std::stop_token, const WorkProgress&) override
    {
        throw LocalWorkError(notAvailable());
    }
    DraftedComment draftComment(const CommentDraftRequest&, std::stop_token) override
    {
        throw LocalWorkError(notAvailable());
    }
};

} // namespace

std::shared_ptr<LocalWorkService> LocalWorkService::standard()
{
    static const std::shared_ptr<LocalWorkService> service = std::make_shared<UnavailableLocalWork>();
    return service;
}

} // namespace zv
