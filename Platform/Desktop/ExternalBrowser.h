#pragma once
// Addresses opened in the desktop's default browser (or mail program). Whether one could be
// started is known: without a browser the caller tells the teacher instead of doing nothing.
#include <QUrl>

#include <functional>

namespace zv::ExternalBrowser {

// Opens `url`; false when no program could be started for it.
bool open(const QUrl& url);
// Replaces the desktop's opener (tests); empty restores it.
void setOpenerForTesting(std::function<bool(const QUrl&)> opener);

} // namespace zv::ExternalBrowser
