#pragma once
// The widgets of the link step's work area beside the question list: the empty-state screens of
// the scan pane (an import button or a note with one action), the pane of one reference document
// (its import button while the document is missing, else the viewer), and the reference view with
// its document tabs and actions menu.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/ReferenceView/ReferenceViewInputs.h"
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QSplitter;

namespace zv {
class ReferencePDFView;
class RoundedModePicker;
class ScoreMenuButton;
class WorkspaceSplitSizing;

// A screen in place of a missing page or document: symbol, title and description, centred. When
// clickable the whole screen is one button; else it may carry one action button.
class LinkStepPlaceholder final : public QAbstractButton {
public:
    explicit LinkStepPlaceholder(QWidget* parent = nullptr);
    void present(const QString& symbol, const QString& title, const QString& description, bool clickable);
    // The action under the description, a prominent button in the step's `tint`; an empty title
    // removes it.
    void setAction(const QString& title, const QString& symbol, std::function<void()> action,
                   const QColor& tint = {});
    // Disabled with the reason as help, or enabled.
    void setUnavailable(const std::optional<QString>& reason);
    QString title() const { return title_; }
    QString description() const { return description_; }
    bool isClickable() const { return clickable_; }
    QPushButton* actionButton() const { return action_; }
    QSize sizeHint() const override { return {320, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return clickable_ && rect().contains(pos); }

private:
    bool hasAction() const;
    // Puts the action button under the description, centred.
    void placeAction();
    QRectF contentRect() const;
    QString symbol_;
    QString title_;
    QString description_;
    bool clickable_ = false;
    QPushButton* action_ = nullptr;
    std::function<void()> perform_;
};

// One reference document: the import placeholder while it has no pages, else its viewer.
class LinkStepDocumentPane final : public QStackedWidget {
public:
    LinkStepDocumentPane(InputKind kind, QWidget* parent = nullptr);
    ~LinkStepDocumentPane() override;
    InputKind kind() const { return kind_; }
    ReferencePDFView* view() const { return view_; }
    LinkStepPlaceholder* placeholder() const { return placeholder_; }
    bool showsDocument() const;

    // "Geen correctiemodel" / "Geen toets", disabled with the reason while imports are refused.
    void showPlaceholder(const std::optional<QString>& unavailableReason);
    void showDocument(const PDFPreviewInputs& inputs);
    std::function<void(InputKind)> importFiles;

private:
    InputKind kind_;
    LinkStepPlaceholder* placeholder_;
    ReferencePDFView* view_;
    std::unique_ptr<PDFPreviewCoordinator> coordinator_;
};

// The exercise and solution beside the scans: the tabs "Correctiemodel", "Toets", "Beide", the
// "Referentieacties" menu and the panes of the chosen tab.
class LinkStepReferenceView final : public QWidget {
public:
    explicit LinkStepReferenceView(QWidget* parent = nullptr);
    RoundedModePicker* tabs() const { return tabs_; }
    ScoreMenuButton* actionsButton() const { return actions_; }
    LinkStepDocumentPane* pane(InputKind kind) const { return kind == InputKind::solution ? solution_ : exercise_; }

    // Shows the tab (0 solution, 1 exercise, 2 both) with the menu items; `anyPages` enables the menu.
    void present(int tab, bool anyPages, const QList<ActionMenuItem>& items, const QColor& tint);
    // Where the divider between the two documents lies on "Beide": the solution's share.
    void setSplitFraction(double fraction);
    double splitFraction() const;
    std::function<void(int)> picked;
    std::function<void(int)> reselected;

private:
    RoundedModePicker* tabs_;
    ScoreMenuButton* actions_;
    QSplitter* split_;
    WorkspaceSplitSizing* sizing_;
    LinkStepDocumentPane* solution_;
    LinkStepDocumentPane* exercise_;
};

} // namespace zv
