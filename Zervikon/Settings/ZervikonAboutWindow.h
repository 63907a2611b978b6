#pragma once
// The About panel: the app's icon, name, version and build, the support address and the buttons
// to the licences and the privacy policy. One panel at a time; a closed panel is never shown
// again, the next opening builds a fresh one.
#include "Zervikon/Settings/WebsiteDocument.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace zv {

class ZervikonAboutWindow {
public:
    // Brings the visible panel to the front, or builds a new one centred on the screen of the key
    // window (else the primary screen).
    static void show();
    // The panel built last, while it exists.
    static QWidget* panel();
    // The version and build the panel shows: "CFBundleShortVersionString" and "CFBundleVersion" of
    // the app's information file (empty when absent or not a text).
    static QString version();
    static QString build();
};

// The panel's content.
class ZervikonAboutContent final : public QWidget {
    Q_OBJECT
public:
    ZervikonAboutContent(std::function<void(WebsiteDocument)> openDocument, const QString& email, const QString& version,
                         const QString& build, QWidget* parent = nullptr);
    // "Versie 1.2 (34)"
    static QString versionLine(const QString& version, const QString& build);
};

} // namespace zv
