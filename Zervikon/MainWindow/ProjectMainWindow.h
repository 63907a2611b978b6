#pragma once
// One project window: the workspace view of a project document with its toolbar and the two
// invisible companions (the session's window companion and the tab-bar policy). It is a tab of a
// window tab host. It works with what its context holds, which the app hands in.
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"

#include <QMainWindow>
#include <QPointer>

namespace zv {
class ContentView;
class MarkingKeys;
class ProjectDocument;
class ProjectSessionWindow;

class ProjectMainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The context must name the app's session.
    explicit ProjectMainWindow(const ProjectWindowContext& context, QWidget* parent = nullptr);
    ~ProjectMainWindow() override;

    ProjectDocument& document() const;
    const ProjectWindowContext& context() const { return context_; }
    ContentView* content() const { return content_; }
    ProjectSessionWindow* companion() const { return companion_; }
    // The filter that gives the workspace the grading keys of this window.
    MarkingKeys* markingKeys() const { return markingKeys_; }
    // The focused value the "Nieuw tabblad" command reads.
    bool canOpenProjectTab() const { return true; }
    // The window will close: the companion reports it, the workspace writes its position.
    void prepareToClose();

Q_SIGNALS:
    void focusedValuesChanged();

private:
    void documentChanged();
    ProjectWindowContext context_;
    QPointer<ProjectDocument> document_;
    ContentView* content_;
    ProjectSessionWindow* companion_;
    MarkingKeys* markingKeys_;
    bool closed_ = false;
};

} // namespace zv
