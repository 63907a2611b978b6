#pragma once
// What depends on the scope of a recognition run besides its pending pages (LocalWorkInputs): the
// model a run would read with now and whether pages were read with it before.
#include "Zervikon/Model/LocalRecognitionModel.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QList>

namespace zv {
struct Project;

namespace RecognitionScope {

// The local model when it is installed, else the system model where it may read, else text
// recognition alone.
LocalRecognitionModel preferredModel(ScanRecognitionScope scope);
// Some of the pages was read for the scope with `model`.
bool hasRun(ScanRecognitionScope scope, LocalRecognitionModel model, const Project& project, const QList<PageRef>& pages);

} // namespace RecognitionScope
} // namespace zv
