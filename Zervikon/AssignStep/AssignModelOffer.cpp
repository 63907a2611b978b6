/*
 * Connects the download offer to the shared model store by filling its services with callbacks.
 * Each one asks the store when it is called, so an offer made earlier still sees a download that
 * has since finished or failed.
 */
#include "Zervikon/AssignStep/AssignModelOffer.h"

#include "Zervikon/Recognition/QwenModelStore.h"

namespace zv::AssignModelOffer {

RecognitionControls::DownloadOffer::Services storeServices()
{
    using Kind = QwenModelStore::State::Kind;
    using RecognitionControls::ModelState;
    RecognitionControls::DownloadOffer::Services s;
    s.installed = [] { return QwenModelStore::shared().state().kind == Kind::installed; };
    s.state = [] {
        switch (QwenModelStore::shared().state().kind) {
        case Kind::downloading: return ModelState::downloading;
        case Kind::failed: return ModelState::failed;
        case Kind::unavailable: return ModelState::unavailable;
        case Kind::notInstalled: return ModelState::notInstalled;
        case Kind::installed: return ModelState::installed;
        }
        // Reached only for a value outside the listed kinds. Without a default case, compilers can
        // warn when a new kind is not handled.
        return ModelState::unavailable;
    };
    s.failureMessage = []() -> std::optional<QString> { return QwenModelStore::shared().state().message; };
    s.ask = &recognitionChoice;
    s.startDownload = [] { QwenModelStore::shared().startDownload(); };
    s.waitForDownload = &waitForDownload;
    return s;
}

} // namespace zv::AssignModelOffer
