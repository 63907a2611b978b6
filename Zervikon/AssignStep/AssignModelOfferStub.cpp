// Stub until the local model's prompts and download are built: the store never reports a missing
// model, so nothing is asked; should it, recognition goes on without the model.
#include "Zervikon/AssignStep/AssignModelOffer.h"

#include "Zervikon/Recognition/QwenModelStore.h"

#include <QCoreApplication>
#include <QTimer>

namespace zv::AssignModelOffer {

RecognitionControls::ModelChoice recognitionChoice(bool)
{
    return RecognitionControls::ModelChoice::continueWithoutModel;
}

void waitForDownload(std::function<void(bool)> done)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done)] {
        done(QwenModelStore::shared().state().kind == QwenModelStore::State::Kind::installed);
    });
}

} // namespace zv::AssignModelOffer
