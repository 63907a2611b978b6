/*
 * Finds a preview image by id, null if absent; the pointer aims into previewPages.
 */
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

} // namespace CloudRun
} // namespace zv
