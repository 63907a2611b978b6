#include "Zervikon/Recognition/SystemLanguageModel.h"

#include "Platform/Log/Log.h"
#include "Platform/Tasks/Cancellation.h"

#include <atomic>
#include <exception>
#include <typeinfo>

namespace zv {

namespace {

// No on-device model exists on this platform.
class AbsentSystemModel final : public SystemLanguageModel {
public:
    bool isAvailable() const override { return false; }
    bool supportsLocale(const QString&) const override { return false; }
    bool acceptsImages() const override { return false; }
    std::optional<QString> respond(const QString&, const QString&, const QList<QImage>&, int, std::stop_token) override
    {
        return std::nullopt;
    }
    QString transcribeName(const QString&, const QString&, const QList<QImage>&, int, std::stop_token) override
    {
        throw LocalQuestionReadError(LocalQuestionReadError::Case::appleUnavailable);
    }
};

std::atomic<SystemLanguageModel*> installed{nullptr};

SystemLanguageModel& absentModel()
{
    static AbsentSystemModel model;
    return model;
}

const log::Logger& modelLog()
{
    static const log::Logger logger("lokaal-model");
    return logger;
}

// The failure as "domain:code" pairs; exceptions carry no chain here, so it is the type alone.
QString errorChain(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QStringLiteral("%1:1").arg(QString::fromLatin1(typeid(e).name()));
    } catch (...) {
        return QStringLiteral("unknown:1");
    }
}

} // namespace

SystemLanguageModel& SystemLanguageModel::current()
{
    SystemLanguageModel* model = installed.load();
    return model ? *model : absentModel();
}

SystemLanguageModel::Override::Override(SystemLanguageModel& model) : previous_(installed.exchange(&model)) {}
SystemLanguageModel::Override::~Override() { installed.store(previous_); }

LocalQuestionReadError::LocalQuestionReadError(Case c)
    : std::runtime_error(c == Case::appleUnavailable ? "appleUnavailable" : "invalidModelResponse"), case_(c)
{
}

QString LocalQuestionReadError::description() const
{
    switch (case_) {
    case Case::appleUnavailable: return QStringLiteral("Apple Intelligence kan op deze Mac geen scans als afbeelding lezen.");
    case Case::invalidModelResponse: return QStringLiteral("Het lokale model gaf geen leesbaar antwoord.");
    }
    return {};
}

namespace Recognition {

std::optional<ModelResponse> modelResponse(const QString& instructions, const QString& prompt,
                                           const QList<QImage>& images, bool retryWithoutImages, int maximumTokens,
                                           std::stop_token stop)
{
    throwIfCancelled(stop);
    SystemLanguageModel& model = SystemLanguageModel::current();
    if (!model.isAvailable() || !model.supportsLocale(QStringLiteral("en_US")))
        return std::nullopt;
    const QList<QImage> attached = model.acceptsImages() ? images : QList<QImage>{};
    try {
        const std::optional<QString> text = model.respond(instructions, prompt, attached, maximumTokens, stop);
        throwIfCancelled(stop);
        if (!text)
            return std::nullopt;
        return ModelResponse{*text, !images.isEmpty()};
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        throwIfCancelled(stop);
        modelLog().write(log::Level::error, u"Foundation Models: %1", {log::pub(errorChain(error))});
    }
    if (retryWithoutImages && !images.isEmpty()) {
        std::optional<ModelResponse> retried = modelResponse(instructions, prompt, {}, false, maximumTokens, stop);
        if (retried)
            retried->usedImages = false;
        return retried;
    }
    return std::nullopt;
}

ModelReader appleQuestionReader()
{
    return [](const QString& instructions, const QString& prompt, const QList<QImage>& images, int maximumTokens,
              std::stop_token stop) -> QString {
        if (!systemModelReadsImages() || !SystemLanguageModel::current().isAvailable())
            throw LocalQuestionReadError(LocalQuestionReadError::Case::appleUnavailable);
        const std::optional<ModelResponse> response =
            modelResponse(instructions, prompt, images, false, maximumTokens, stop);
        if (!response || !response->usedImages)
            throw LocalQuestionReadError(LocalQuestionReadError::Case::invalidModelResponse);
        return response->text;
    };
}

std::optional<QString> generateStudentFeedback(const QString& instructions, const QString& prompt, std::stop_token stop)
{
    if (!appleFeedbackAvailable())
        return std::nullopt;
    const std::optional<ModelResponse> response = modelResponse(instructions, prompt, {}, false, 150, stop);
    if (!response)
        return std::nullopt;
    return response->text;
}

bool localModelReady() { return SystemLanguageModel::current().isAvailable(); }

bool appleFeedbackAvailable()
{
    SystemLanguageModel& model = SystemLanguageModel::current();
    return model.isAvailable() && model.supportsLocale(QStringLiteral("nl_NL"));
}

bool systemModelReadsImages() { return SystemLanguageModel::current().acceptsImages(); }

} // namespace Recognition
} // namespace zv
