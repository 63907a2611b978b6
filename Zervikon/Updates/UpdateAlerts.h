#pragma once
// The update framework's own messages for a check the teacher started: up to date, a verified
// download (installing it is left to the system's package manager), a refusal or a failure.
#include "Platform/Update/Updater.h"

#include <QString>

namespace zv::UpdateAlerts {

// The message's title and text.
struct Message {
    QString title;
    QString text;
};
Message message(const update::Outcome& outcome);
// Shows the message in an application-modal box.
void show(const update::Outcome& outcome);

} // namespace zv::UpdateAlerts
