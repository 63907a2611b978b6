/*
 * Turns the cloud client's two build checks into the stage the menus read; trial wins when both
 * hold, standard remains when neither does.
 */
#include "Zervikon/MainWindow/WindowCloud.h"

#include "Zervikon/Cloud/CloudAssessmentClient.h"

namespace zv::WindowCloud {

WindowMenus::CloudBuild build()
{
    if (CloudAssessmentClient::isTrialBuild())
        return WindowMenus::CloudBuild::trial;
    if (CloudAssessmentClient::isSyntheticPilotBuild())
        return WindowMenus::CloudBuild::syntheticPilot;
    return WindowMenus::CloudBuild::standard;
}

} // namespace zv::WindowCloud
