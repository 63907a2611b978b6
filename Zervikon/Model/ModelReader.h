#pragma once
// The one way every prompt-driven step talks to a language model, and the record of which models
// answered during one run.
//
// A reader blocks until the model has answered: call it on a worker thread, never on the UI
// thread. It throws CancellationError once `stop` is requested and any other exception when the
// model cannot answer. The answer comes back untrimmed; callers parse it.
#include "Zervikon/Model/LocalRecognitionModel.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace zv {

// instructions, prompt, images (page renders or crops, in the order the prompt names them),
// the maximum number of answer tokens, the run's stop token -> the answer text.
// An empty function stands for "no reader".
using ModelReader = std::function<QString(const QString& instructions, const QString& prompt,
                                          const QList<QImage>& images, int maximumTokens, std::stop_token stop)>;

// The display name of a model: "Qwen", "Apple Intelligence", "Tekstherkenning", "Vaste regels".
QString localRecognitionModelName(LocalRecognitionModel model);

// The models that answered during one recognition or comment run. Copies share one record, so the
// readers of a run, wherever they run, write into the same set.
class LocalRecognitionUsage {
public:
    LocalRecognitionUsage();

    // A reader that calls `reader` and records `model` once it has answered; a failure passes
    // through and records nothing. An empty reader gives an empty reader.
    ModelReader track(ModelReader reader, LocalRecognitionModel model) const;
    void record(LocalRecognitionModel model) const;
    // The recorded models, or only `fallback` when none answered.
    QSet<LocalRecognitionModel> models(LocalRecognitionModel fallback) const;

private:
    struct Record {
        std::mutex mutex;
        QSet<LocalRecognitionModel> used;
    };
    std::shared_ptr<Record> record_;
};

namespace Recognition {

// `first`, falling back to `fallback` after any failure of `first` but cancellation; one of them
// alone when the other is empty; empty when both are.
ModelReader preferredReader(ModelReader first, ModelReader fallback);

// The repeat confirmation before work that `model` already did is done again.
struct RepeatConfirmation {
    QString message;         // "Opnieuw uitvoeren?"
    QString informativeText; // "Dit project is al verwerkt met <model>. <detail>"
    QString proceed;         // "Voer opnieuw uit"
};
RepeatConfirmation repeatConfirmation(LocalRecognitionModel model, const QString& detail);

// The detail texts of the repeat confirmation.
QString repeatDetailForNames();
QString repeatDetailForQuestions();
QString repeatDetailForComments();

} // namespace Recognition
} // namespace zv
