#pragma once
#include "Zervikon/Model/Project.h"

#include <QUuid>

#include <optional>

// Helpers shared by the link pane's two sources.
namespace zv::LinkStepPaneInternal {

inline const Student* studentByID(const Project& project, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    for (const Student& s : project.students)
        if (s.id == *id)
            return &s;
    return nullptr;
}

} // namespace zv::LinkStepPaneInternal
