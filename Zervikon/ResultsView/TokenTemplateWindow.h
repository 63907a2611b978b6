#pragma once
// The window in which the teacher edits one of the two app-wide token templates: at most one
// window per kind, kept for the app's run. The palette shows live values of the active project
// (refreshed every half second while shown); every edit is stored at once.
#include "Zervikon/Results/TokenTemplates.h"

#include <QWidget>
#include <memory>

namespace zv {
class Preferences;
class ProjectExportSettings;
class Scheduler;

enum class TokenTemplateKind { footer, summary };

namespace TokenTemplateKinds {
QString title(TokenTemplateKind kind);
QString key(TokenTemplateKind kind);
QString defaultTemplate(TokenTemplateKind kind);
QString resetTitle(TokenTemplateKind kind);
QString explanation(TokenTemplateKind kind);
} // namespace TokenTemplateKinds

class TokenTemplateWindow : public QWidget {
public:
    // Shows the kind's window, created on first use with the app's preferences and clock.
    static TokenTemplateWindow& show(TokenTemplateKind kind, ProjectExportSettings& projectExport);
    // The kind's window when it was made.
    static TokenTemplateWindow* existing(TokenTemplateKind kind);

    // Without a clock the live values follow Scheduler::main().
    TokenTemplateWindow(TokenTemplateKind kind, ProjectExportSettings& projectExport, Preferences& preferences,
                        Scheduler* clock = nullptr, QWidget* parent = nullptr);
    ~TokenTemplateWindow() override;

    // Recomputes the palette's values from the active project.
    void refresh();
    // Fits the window into the available area of its screen, choosing one or two palette columns.
    void fitContentToScreen();
    int paletteColumns() const;
    const QList<TemplateToken>& tokens() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

} // namespace zv
