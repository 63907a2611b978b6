#pragma once

namespace zv {

// The About window: version, build, licence and privacy documents.
class ZervikonAboutWindow {
public:
    static void show();
};

} // namespace zv
