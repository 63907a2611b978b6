/*
 * Wraps reader functions so that the engines that really answered are recorded and a failed reader
 * can be replaced by another, and supplies the Dutch texts for repeating a run. Tracking each
 * reader before passing it to preferredReader records the one that answered, because a reader that
 * throws leaves no mark. The record is shared with the wrapped readers and guarded by its mutex.
 */
#include "Zervikon/Model/ModelReader.h"

#include "Platform/Tasks/Cancellation.h"

namespace zv {

QString localRecognitionModelName(LocalRecognitionModel model)
{
    switch (model) {
    case LocalRecognitionModel::qwen: return QStringLiteral("Qwen");
    case LocalRecognitionModel::appleIntelligence: return QStringLiteral("Apple Intelligence");
    case LocalRecognitionModel::ocr: return QStringLiteral("Tekstherkenning");
    case LocalRecognitionModel::rules: return QStringLiteral("Vaste regels");
    }
    return {};
}

LocalRecognitionUsage::LocalRecognitionUsage() : record_(std::make_shared<Record>()) {}

ModelReader LocalRecognitionUsage::track(ModelReader reader, LocalRecognitionModel model) const
{
    // An empty reader stays empty, so preferredReader can still see that it is unavailable.
    if (!reader)
        return {};
    // The lambda holds its own shared pointer to the record and so may outlive this object.
    return [reader = std::move(reader), record = record_, model](const QString& instructions, const QString& prompt,
                                                                 const QList<QImage>& images, int maximumTokens,
                                                                 std::stop_token stop) {
        QString answer = reader(instructions, prompt, images, maximumTokens, stop);
        // The lock is taken after the reader returns, so slow readers do not block each other.
        const std::lock_guard lock(record->mutex);
        record->used.insert(model);
        return answer;
    };
}

void LocalRecognitionUsage::record(LocalRecognitionModel model) const
{
    const std::lock_guard lock(record_->mutex);
    record_->used.insert(model);
}

QSet<LocalRecognitionModel> LocalRecognitionUsage::models(LocalRecognitionModel fallback) const
{
    const std::lock_guard lock(record_->mutex);
    // The result is a copy made under the lock; the fallback is returned but not recorded.
    return record_->used.isEmpty() ? QSet<LocalRecognitionModel>{fallback} : record_->used;
}

namespace Recognition {

ModelReader preferredReader(ModelReader first, ModelReader fallback)
{
    // If one reader is empty the other is returned unwrapped; if both are, the result is empty
    // too.
    if (!first)
        return fallback;
    if (!fallback)
        return first;
    return [first = std::move(first), fallback = std::move(fallback)](
               const QString& instructions, const QString& prompt, const QList<QImage>& images, int maximumTokens,
               std::stop_token stop) -> QString {
        try {
            return first(instructions, prompt, images, maximumTokens, stop);
        } catch (const CancellationError&) {
            // Cancellation must end the request, so it is kept apart from the errors that lead to
            // the fallback.
            throw CancellationError();
        } catch (...) {
            // The first reader's error is dropped; the fallback answers the same request.
        }
        // A stop may have been requested while the first reader was failing for another reason, so
        // it is checked before the fallback starts.
        throwIfCancelled(stop);
        return fallback(instructions, prompt, images, maximumTokens, stop);
    };
}

RepeatConfirmation repeatConfirmation(LocalRecognitionModel model, const QString& detail)
{
    // The two-argument arg fills both places in one pass, so a %1 inside a text is left alone.
    return {QStringLiteral("Opnieuw uitvoeren?"),
            QStringLiteral("Dit project is al verwerkt met %1. %2").arg(localRecognitionModelName(model), detail),
            QStringLiteral("Voer opnieuw uit")};
}

QString repeatDetailForNames() { return QStringLiteral("Alleen sets die nog niet zijn toegewezen worden opnieuw bekeken."); }

QString repeatDetailForQuestions()
{
    return QStringLiteral(
        "Alleen opgaven die nog niet gekoppeld of als niet gemaakt gemarkeerd zijn, worden opnieuw bekeken.");
}

QString repeatDetailForComments()
{
    return QStringLiteral("Alleen ontbrekende en nog niet bevestigde opmerkingen worden opnieuw gemaakt.");
}

} // namespace Recognition
} // namespace zv
