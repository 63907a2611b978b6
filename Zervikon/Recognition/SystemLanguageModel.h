#pragma once
// The operating system's on-device language model and the readers built on it. This platform has
// no such model: the standard model is never available, so every path that would use it takes its
// fallback. Tests install a scripted model.
#include "Zervikon/Model/ModelReader.h"

#include <QImage>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace zv {

class SystemLanguageModel {
public:
    virtual ~SystemLanguageModel() = default;
    // Whether the model can answer at all.
    virtual bool isAvailable() const = 0;
    // Whether it answers in a locale ("en_US", "nl_NL").
    virtual bool supportsLocale(const QString& locale) const = 0;
    // Whether prompts may carry image attachments.
    virtual bool acceptsImages() const = 0;
    // One greedy answer in a fresh session; none when the model produced nothing. Throws
    // CancellationError once `stop` is requested and any other exception when generation fails.
    virtual std::optional<QString> respond(const QString& instructions, const QString& prompt,
                                           const QList<QImage>& images, int maximumTokens, std::stop_token stop) = 0;
    // The name-transcript answer: the literal handwritten name (may be empty). Throws as respond().
    virtual QString transcribeName(const QString& instructions, const QString& prompt, const QList<QImage>& images,
                                   int maximumTokens, std::stop_token stop) = 0;

    // The process's model (the platform's, or one a test installed).
    static SystemLanguageModel& current();
    // Installs `model` until the returned scope ends (tests).
    class Override {
    public:
        explicit Override(SystemLanguageModel& model);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        SystemLanguageModel* previous_;
    };
};

// Why a question reading cannot use the system model.
class LocalQuestionReadError : public std::runtime_error {
public:
    enum class Case { appleUnavailable, invalidModelResponse };
    explicit LocalQuestionReadError(Case c);
    Case which() const { return case_; }
    QString description() const;

private:
    Case case_;
};

namespace Recognition {

struct ModelResponse {
    QString text;
    bool usedImages = false;
};
// The system model's answer in a fresh session; none when the model is missing, has no English,
// or failed (logged). With `retryWithoutImages` a failed attempt with images is tried once more
// without them. Only CancellationError is thrown.
std::optional<ModelResponse> modelResponse(const QString& instructions, const QString& prompt,
                                           const QList<QImage>& images, bool retryWithoutImages, int maximumTokens,
                                           std::stop_token stop);
// A reader over the system model that needs images; throws LocalQuestionReadError.
ModelReader appleQuestionReader();
// A Dutch comment from the system model (150 tokens); none when it cannot write Dutch.
std::optional<QString> generateStudentFeedback(const QString& instructions, const QString& prompt,
                                               std::stop_token stop);
// The system model can answer.
bool localModelReady();
// The system model can answer in Dutch.
bool appleFeedbackAvailable();
// The system model reads images.
bool systemModelReadsImages();

} // namespace Recognition
} // namespace zv
