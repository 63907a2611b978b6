#pragma once
// The analysis step's document and overprint modes: the sidebar (class heading, search, the list
// of students or A3 sides, the split print button) and the workspace (heading and preview). Reads
// the window state through a provider and the project through the window's document; every change
// goes out through the callbacks.
#include "Zervikon/AnalysisStep/AnalysisPrinting.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace zv {

class AnalysisDocumentPreviewView;
class SidebarSearchField;
class SidebarSelectionReveal;
class AnalysisPDFRenderCache;

struct AnalysisStepCallbacks {
    // Changes the window state; the window then calls refresh().
    std::function<void(const std::function<void(WindowState&)>&)> updateState;
    AnalysisPrintActions* printActions = nullptr;
    // Opens the overprint options with the summary.
    std::function<void(const OverprintSummary&)> showOverprintOptions;
    std::function<bool()> recognitionActive;
    // The window's correction callbacks for a preview: the student's own for the A4 preview,
    // none for the A3 sheets.
    std::function<AnalysisCorrectionActions(const std::optional<QUuid>& owner)> correctionActions;
};

class AnalysisStepPane : public QWidget {
    Q_OBJECT
public:
    AnalysisStepPane(ProjectWindowContext& context, std::function<const WindowState&()> state,
                     AnalysisStepCallbacks callbacks, AnalysisPDFRenderCache* cache = nullptr,
                     QWidget* parent = nullptr);

    // Rebuilds everything from the state and the project.
    void refresh();

    AnalysisDocumentPreviewView* preview() const { return preview_; }
    QListWidget* list() const { return list_; }
    QToolButton* printButton() const { return print_; }
    QLabel* headingTitle() const { return headingTitle_; }
    QLabel* headingPage() const { return headingPage_; }
    QToolButton* headingMenu() const { return headingMenu_; }
    QToolButton* sortButton() const { return sort_; }

protected:
    // In the overprint mode the arrow keys step through the listed sides.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshDocument();
    void refreshOverprint();
    void refreshHeadingMenu();
    void refreshSortMenu();
    void rowClicked(int row);
    void restoreScroll(int scrolled, QListWidgetItem* selected);
    void stylePrintRow(bool active);
    void print();
    void exportPDF();

    ProjectWindowContext& context_;
    std::function<const WindowState&()> state_;
    AnalysisStepCallbacks callbacks_;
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
