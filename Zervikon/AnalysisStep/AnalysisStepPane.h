#pragma once
// The analysis step's document and overprint modes: the sidebar (class heading, search, the list
// of students or A3 sides, the split print button) and the workspace (heading and preview). Reads
// the window state through a provider and the project through the window's document; every change
// goes out through the callbacks.
#include "Zervikon/AnalysisStep/AnalysisPrinting.h"
#include "Zervikon/Canvas/PDFPageFitRequest.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace zv {

class AnalysisDocumentPreviewView;
class WorkflowActions;
class WorkspacePDFZoom;
class WorkspacePDFZooms;
class SidebarSearchField;
class SidebarSelectionReveal;
class AnalysisPDFRenderCache;

struct AnalysisStepCallbacks {
    // Changes the window state; the window then calls refresh().
    std::function<void(const std::function<void(WindowState&)>&)> updateState;
    std::function<bool()> recognitionActive;
    // What the document view reports into once drawn, while the step fade waits for it.
    std::function<std::optional<WorkspacePDFReadiness>()> readiness;
};

class AnalysisStepPane : public QWidget {
    Q_OBJECT
public:
    // The previews, their correction edits, printing and export are the window's `actions`.
    AnalysisStepPane(ProjectWindowContext& context, std::function<const WindowState&()> state,
                     WorkflowActions& actions, AnalysisStepCallbacks callbacks,
                     AnalysisPDFRenderCache* cache = nullptr, QWidget* parent = nullptr);

    // Rebuilds everything from the state and the project.
    void refresh();

    AnalysisDocumentPreviewView* preview() const { return preview_; }
    QListWidget* list() const { return list_; }
    QToolButton* printButton() const { return print_; }
    QLabel* headingTitle() const { return headingTitle_; }
    QLabel* headingPage() const { return headingPage_; }
    QToolButton* headingMenu() const { return headingMenu_; }
    QToolButton* sortButton() const { return sort_; }

private:
    void refreshDocument();
    void refreshOverprint();
    void refreshHeadingMenu();
    void refreshSortMenu();
    // The live zoom of the analysis pane `pane` ("document", "overprint").
    std::shared_ptr<WorkspacePDFZoom> zoom(const QString& pane);
    void rowClicked(int row);
    void restoreScroll(int scrolled, QListWidgetItem* selected);
    void stylePrintRow(bool active);
    void print();
    void exportPDF();

    ProjectWindowContext& context_;
    std::function<const WindowState&()> state_;
    WorkflowActions& actions_;
    AnalysisStepCallbacks callbacks_;
    std::shared_ptr<WorkspacePDFZooms> zooms_;
    std::optional<PDFPageFitRequest> pageFit_; // the heading menu's last fit
    bool refreshing_ = false;
    QString revealedRow_; // the selected row last revealed
    SidebarSelectionReveal* reveal_ = nullptr;

    QLabel* className_ = nullptr;
    QLabel* examTitle_ = nullptr;
    SidebarSearchField* search_ = nullptr;
    QToolButton* sort_ = nullptr;
    QListWidget* list_ = nullptr;
    QWidget* printRow_ = nullptr;
    QToolButton* print_ = nullptr;
    QToolButton* options_ = nullptr;
    QLabel* headingTitle_ = nullptr;
    QLabel* headingPage_ = nullptr;
    QToolButton* headingMenu_ = nullptr;
    QColor headingInk_;
    AnalysisDocumentPreviewView* preview_ = nullptr;
};

} // namespace zv
