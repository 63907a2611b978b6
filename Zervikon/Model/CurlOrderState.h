#pragma once
#include "Zervikon/Model/Coding.h"

namespace zv {

// Tick numbering state of one question of one student.
struct CurlOrderState {
    quint64 nextOrdinal = 1;
    bool legacyBlocked = false;
    friend bool operator==(const CurlOrderState&, const CurlOrderState&) = default;
};

ZV_DECLARE_CODEC(CurlOrderState);

} // namespace zv
