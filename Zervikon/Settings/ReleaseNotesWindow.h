#pragma once

namespace zv {

enum class WebsiteDocument { releaseNotes, licenses, privacy };

// The one window of each web document (release notes, licences, privacy policy).
class ReleaseNotesWindow {
public:
    static void show(WebsiteDocument document);
};

} // namespace zv
