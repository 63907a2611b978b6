#pragma once
// One project window: the workspace view of a project document with its toolbar and the two
// invisible companions (the session's window companion and the tab-bar policy). It is a tab of a
// window tab host.
#include <QMainWindow>
#include <QPointer>

namespace zv {
class ContentView;
class ProjectDocument;
class ProjectSession;
class ProjectSessionWindow;
class ZervikonAccount;

class ProjectWindow : public QMainWindow {
    Q_OBJECT
public:
    ProjectWindow(ProjectDocument& document, ProjectSession& session, ZervikonAccount* account, QWidget* parent = nullptr);
    ~ProjectWindow() override;

    ProjectDocument& document() const;
    ContentView* content() const { return content_; }
    ProjectSessionWindow* companion() const { return companion_; }
    // The focused value the "Nieuw tabblad" command reads.
    bool canOpenProjectTab() const { return true; }
    // The window will close: the companion reports it, the workspace writes its position.
    void prepareToClose();

Q_SIGNALS:
    void focusedValuesChanged();

private:
    void documentChanged();
    QPointer<ProjectDocument> document_;
    ContentView* content_;
    ProjectSessionWindow* companion_;
    bool closed_ = false;
};

} // namespace zv
