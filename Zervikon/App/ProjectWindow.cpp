/*
 * Assembles the window around one document: content view, toolbar, session companion, tab-bar
 * policy and marking keys. Path and value changes of the document all run through
 * documentChanged(), which pushes title, path and export options to the parts. Closing goes
 * through prepareToClose(), which tells the parts once.
 */
#include "Zervikon/App/ProjectWindow.h"

#include "Zervikon/App/StepPanes.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/ProjectSessionWindow.h"
#include "Zervikon/Session/ProjectTabBarPolicy.h"
#include "Zervikon/Settings/MarkingKeys.h"

#include <QToolBar>

namespace zv {

ProjectWindow::ProjectWindow(const ProjectWindowContext& context, QWidget* parent)
    : QMainWindow(parent), context_(context), document_(&context.document)
{
    ProjectDocument& document = context.document;
    Q_ASSERT(context.session);
    ProjectSession& session = *context.session;
    setObjectName(QStringLiteral("project-window"));
    // QMainWindow makes itself a top-level window by default; plain widget flags let it sit as a
    // page inside another widget.
    setWindowFlags(Qt::Widget);
    content_ = new ContentView(context, this);
    setCentralWidget(content_);
    content_->setStepPanes(stepPaneFactories());
    addToolBar(Qt::TopToolBarArea, content_->workspaceToolbar());
    setContextMenuPolicy(Qt::NoContextMenu);
    companion_ = new ProjectSessionWindow(session, document.filePath(), document.value().windowPlacement(), &document,
                                          document.project().resolvedExportOptions(), this);
    new ProjectTabBarPolicy(this);
    markingKeys_ = new MarkingKeys(this, [content = content_](MarkingKey key) { return content->handleMarkingKey(key); });

    connect(&document, &ProjectDocument::filePathChanged, this, &ProjectWindow::documentChanged);
    connect(&document, &ProjectDocument::valueChanged, this, &ProjectWindow::documentChanged);
    connect(&document, &ProjectDocument::editedChanged, this, [this](bool edited) { setWindowModified(edited); });
    connect(content_, &ContentView::focusedValuesChanged, this, &ProjectWindow::focusedValuesChanged);
    // The first pass fills the title, path and companion; it uses content_ and companion_, so it
    // comes after both are made.
    documentChanged();
}

ProjectWindow::~ProjectWindow() = default;

ProjectDocument& ProjectWindow::document() const { return *document_; }

void ProjectWindow::documentChanged()
{
    if (!document_)
        return;
    // Qt replaces the placeholder by the modified mark: an edited "Toets 3" reads "Toets 3*", an
    // unedited one "Toets 3".
    setWindowTitle(document_->displayName() + QStringLiteral("[*]"));
    setWindowModified(document_->isEdited());
    content_->setProjectURL(document_->filePath());
    companion_->update(document_->filePath(), document_, document_->project().resolvedExportOptions());
    Q_EMIT focusedValuesChanged();
}

void ProjectWindow::prepareToClose()
{
    if (closed_)
        return;
    // Set before the calls below, so a second close, or one they lead back here, does nothing.
    closed_ = true;
    content_->windowWillClose();
    companion_->windowWillClose();
}

} // namespace zv
