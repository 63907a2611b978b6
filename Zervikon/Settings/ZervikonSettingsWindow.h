#pragma once
// The one settings window: a toolbar of five panes and the chosen pane's form below it. The
// window has no height of its own: it takes the natural height of the shown form (capped by the
// screen) and keeps its top edge where it is.
#include "Zervikon/Settings/SettingsPane.h"

#include <QMargins>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

namespace zv {
class Preferences;
class ProjectExportSettings;
class SettingsForm;
class ZervikonAccount;

class ZervikonSettingsWindow final : public QWidget {
    Q_OBJECT
public:
    using Pane = SettingsPane;

    // Creates the window on first use, refreshes the export settings, selects `pane` (none: the
    // pane shown last) and brings the window to the front.
    static ZervikonSettingsWindow& show(ZervikonAccount& account, ProjectExportSettings& projectExport,
                                        std::optional<Pane> pane);
    // The window once it was made.
    static ZervikonSettingsWindow* existing();

    ~ZervikonSettingsWindow() override;

    std::optional<Pane> pane() const { return pane_; }
    // Selects a pane as a click on its toolbar item does; the pane shown is not rebuilt.
    void selectPane(Pane pane);
    // The shown pane's form.
    SettingsForm* content() const { return content_; }
    // The height the shown form reported last; none until it reports.
    std::optional<double> naturalHeight() const { return naturalHeight_; }
    QAbstractButton* toolbarItem(Pane pane) const;
    // Takes the height of the form now (normally queued after each change).
    void resizeToContent();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZervikonSettingsWindow(ZervikonAccount& account, ProjectExportSettings& projectExport, Preferences& preferences);
    void heightReported(const QUuid& contentID, double height);
    void scheduleResize();
    // The window manager's frame around the window: title bar and borders.
    QMargins windowFrame() const;

    QPointer<ZervikonAccount> account_;
    QPointer<ProjectExportSettings> projectExport_;
    QPointer<Preferences> preferences_;
    std::optional<Pane> pane_;
    QUuid contentID_;
    std::optional<double> naturalHeight_;
    bool resizeScheduled_ = false;
    // The window manager's frame around the window at the last resize.
    QMargins fittedFrame_;
    QButtonGroup* toolbar_ = nullptr;
    QWidget* paneHost_ = nullptr;
    QVBoxLayout* paneLayout_ = nullptr;
    SettingsForm* content_ = nullptr;
};

} // namespace zv
