/*
 * Joins one project document to its workspace view, its session companion and the filter for its
 * grading keys. Changes of the document's path or value run through documentChanged(), which
 * passes them to the view and the companion and then tells listeners that the focused values
 * changed.
 */
#include "Zervikon/MainWindow/ProjectMainWindow.h"

#include "Platform/Document/WindowTabHost.h"

#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/MainWindow/ProjectSessionWindow.h"
#include "Zervikon/MainWindow/ProjectTabBarPolicy.h"
#include "Zervikon/MainWindow/MarkingKeys.h"

#include <QToolBar>

namespace zv {

ProjectMainWindow::ProjectMainWindow(const ProjectWindowContext& context, QWidget* parent)
    : QMainWindow(parent), context_(context), document_(&context.document)
{
    ProjectDocument& document = context.document;
    Q_ASSERT(context.session);
    ProjectSession& session = *context.session;
    setObjectName(QStringLiteral("project-window"));
    // QMainWindow makes itself a top-level window by default; without this flag change it could
    // not sit as a page inside a tab host.
    setWindowFlags(Qt::Widget);
    content_ = new ContentView(context, this);
    setCentralWidget(content_);
    addToolBar(Qt::TopToolBarArea, content_->workspaceToolbar());
    // Otherwise a right click would bring up QMainWindow's own menu for hiding the toolbar.
    setContextMenuPolicy(Qt::NoContextMenu);
    companion_ = new ProjectSessionWindow(session, document.filePath(), document.value().windowPlacement(), &document,
                                          document.project().resolvedExportOptions(), this);
    new ProjectTabBarPolicy(this);
    markingKeys_ = new MarkingKeys(this, [content = content_](MarkingKey key) { return content->handleMarkingKey(key); });

    connect(&document, &ProjectDocument::filePathChanged, this, &ProjectMainWindow::documentChanged);
    connect(&document, &ProjectDocument::valueChanged, this, &ProjectMainWindow::documentChanged);
    connect(&document, &ProjectDocument::editedChanged, this, [this](bool edited) { setWindowModified(edited); });
    connect(content_, &ContentView::focusedValuesChanged, this, &ProjectMainWindow::focusedValuesChanged);
    // The signals report later changes only, so the first title, path and export options are set
    // here. It uses content_ and companion_, so both must exist by now.
    documentChanged();
}

ProjectMainWindow::~ProjectMainWindow() = default;

ProjectDocument& ProjectMainWindow::document() const { return *document_; }

// document_ becomes null when the document is destroyed, and a late call then does nothing.
void ProjectMainWindow::documentChanged()
{
    if (!document_)
        return;
    setWindowTitle(WindowTabHost::pageTitle(document_->displayName()));
    setWindowModified(document_->isEdited());
    content_->setProjectURL(document_->filePath());
    companion_->update(document_->filePath(), document_, document_->project().resolvedExportOptions());
    Q_EMIT focusedValuesChanged();
}

void ProjectMainWindow::prepareToClose()
{
    if (closed_)
        return;
    // Set before the two calls, so a repeated call, even one made from inside them, does not
    // report the closing twice.
    closed_ = true;
    content_->windowWillClose();
    companion_->windowWillClose();
}

} // namespace zv
