/*
 * Defines the JSON codec of CurlOrderState from a table whose two keys are both required.
 */
#include "Zervikon/Model/CurlOrderState.h"

namespace zv {

namespace {
const auto curlOrderFields = std::tuple{
    req("nextOrdinal", &CurlOrderState::nextOrdinal),
    req("legacyBlocked", &CurlOrderState::legacyBlocked),
};
} // namespace

ZV_DEFINE_RECORD_CODEC(CurlOrderState, curlOrderFields)

} // namespace zv
