/*
 * Binds the four offsets to their stored keys, each as a `req` row, and defines the record's codec
 * from that table.
 */
#include "Zervikon/Model/OverprintCalibration.h"

namespace zv {

namespace {
const auto calibrationFields = std::tuple{
    req("frontX", &OverprintCalibration::frontX),
    req("frontY", &OverprintCalibration::frontY),
    req("backX", &OverprintCalibration::backX),
    req("backY", &OverprintCalibration::backY),
};
} // namespace

ZV_DEFINE_RECORD_CODEC(OverprintCalibration, calibrationFields)

} // namespace zv
