#pragma once
#include "Zervikon/Model/Coding.h"

namespace zv {

// Overprint offsets of the front and back side, in millimetres.
struct OverprintCalibration {
    double frontX = 0;
    double frontY = 0;
    double backX = 0;
    double backY = 0;
    friend bool operator==(const OverprintCalibration&, const OverprintCalibration&) = default;
};

ZV_DECLARE_CODEC(OverprintCalibration);

} // namespace zv
