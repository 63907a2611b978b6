#include "Platform/Desktop/ExternalBrowser.h"

#include <QDesktopServices>

namespace zv::ExternalBrowser {

namespace {

std::function<bool(const QUrl&)>& testOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

bool open(const QUrl& url)
{
    if (const auto& opener = testOpener())
        return opener(url);
    return url.isValid() && QDesktopServices::openUrl(url);
}

void setOpenerForTesting(std::function<bool(const QUrl&)> opener) { testOpener() = std::move(opener); }

} // namespace zv::ExternalBrowser
