#pragma once
// What the local model offer in front of a recognition run asks of the model store: the
// teacher's choice while the model is missing, and the end of a running download.
#include "Zervikon/ProjectWindow/RecognitionControls.h"

#include <functional>

namespace zv::AssignModelOffer {

// Asks modally whether to download the model, to recognise without it, or to cancel.
RecognitionControls::ModelChoice recognitionChoice(bool waitingForDownload);
// Calls back on the UI thread once the running download has ended; true when the model is
// installed then.
void waitForDownload(std::function<void(bool)> done);

// The offer's services over the app's model store.
RecognitionControls::DownloadOffer::Services storeServices();

} // namespace zv::AssignModelOffer
