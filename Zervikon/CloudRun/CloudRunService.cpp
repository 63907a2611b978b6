#include "Zervikon/CloudRun/CloudRunService.h"

namespace zv {

namespace CloudRun {

const Image* Prepared::image(const QUuid& id) const
{
    for (const Image& i : previewPages)
        if (i.id == id)
            return &i;
    return nullptr;
}

namespace {
std::shared_ptr<Service>& installed()
{
    static std::shared_ptr<Service> service;
    return service;
}
} // namespace

std::shared_ptr<Service> windowService() { return installed(); }
void setWindowService(std::shared_ptr<Service> service) { installed() = std::move(service); }

} // namespace CloudRun
} // namespace zv
