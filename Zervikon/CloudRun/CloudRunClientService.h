#pragma once
// The run sheet's service over the cloud assessment client: the request prepared from the run's
// snapshot, the service's admission and the quota asked off the UI thread, the send with its
// check right before the post, and the writers of the reply's results. Answers arrive on the UI
// thread; a service that is destroyed stops its running exchanges.
#include "Zervikon/Cloud/CloudAssessmentClient.h"
#include "Zervikon/CloudRun/CloudRunService.h"

#include <memory>

namespace zv::CloudRun {

// None without a client.
std::shared_ptr<Service> clientService(std::shared_ptr<const CloudAssessmentClient> client);
// A prepared request as the sheet shows it, carrying the request itself for the service.
Prepared sheetRequest(CloudAssessmentPayload::Prepared prepared);

} // namespace zv::CloudRun
