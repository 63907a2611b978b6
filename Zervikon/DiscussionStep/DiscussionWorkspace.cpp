/*
 * Builds two PDF panes in a splitter, one for the exercise and one for the solution, and keeps
 * them in line with the last Input. An unchanged input is skipped; otherwise rebuild compares the
 * new input with the previous one, so that documents are loaded and pages jumped to only on a
 * difference. Both panes stay alive, and showing a single document just hides the other. Picked
 * documents and page changes go out through Actions, while a fit choice goes straight to the
 * pane's view. awaitDisplay works from the stored input, so show comes first.
 */
#include "Zervikon/DiscussionStep/DiscussionWorkspace.h"

#include "Zervikon/Chrome/SplitDividerReset.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/DiscussionStep/DiscussionFeed.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/Chrome/NativeActionMenu.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

// Plain pointers to the parts of one side. The widgets belong to their Qt parents, so destroying a
// Pane does not delete them.
struct DiscussionWorkspace::Pane {
    InputKind kind = InputKind::exercise;
    QWidget* root = nullptr;
    QLabel* heading = nullptr;
    QLabel* document = nullptr;
    RoundedModePicker* picker = nullptr;
    QToolButton* menuButton = nullptr;
    NativeActionMenu* menu = nullptr;
    ReferencePDFView* view = nullptr;
    WorkspaceSplitSizing* sizing = nullptr;
};

namespace {
// The picker's index is translated through this list in both directions, from a pick to a document
// and from singleDocument to the selected index, so solution is 0 and exercise is 1. The options
// are built from it too, which keeps all three in agreement.
const QList<DiscussionDocument> pickerOrder = {DiscussionDocument::solution, DiscussionDocument::exercise};
} // namespace

DiscussionWorkspace::DiscussionWorkspace(Actions actions, ScanPreviewRenderer* renderer, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("discussion-workspace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    // Dragging the divider cannot collapse a pane to nothing; it stops at the pane's minimum
    // width.
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    layout->addWidget(splitter_);

    const auto make = [&](InputKind kind) {
        auto pane = std::make_unique<Pane>();
        pane->kind = kind;
        pane->root = new QWidget(splitter_);
        pane->root->setObjectName(QStringLiteral("discussion-pane-%1").arg(rawValueString(kind)));
        pane->root->setMinimumWidth(300);
        auto* v = new QVBoxLayout(pane->root);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* header = new QWidget(pane->root);
        header->setFixedHeight(int(WorkspaceLayoutMetrics::headerHeight));
        auto* h = new QHBoxLayout(header);
        h->setContentsMargins(10, 0, 10, 0);
        h->setSpacing(14);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        pane->heading = new QLabel(header);
        pane->heading->setTextFormat(Qt::PlainText);
        QFont title = pane->heading->font();
        title.setPointSizeF(title.pointSizeF() * 1.35);
        title.setWeight(QFont::DemiBold);
        pane->heading->setFont(title);
        pane->heading->setAccessibleDescription(QStringLiteral("kop"));
        pane->document = new QLabel(DiscussionFeed::documentTitle(kind), header);
        QFont sub = pane->document->font();
        sub.setPointSizeF(sub.pointSizeF() * 0.92);
        pane->document->setFont(sub);
        pane->document->setForegroundRole(QPalette::PlaceholderText);
        titles->addWidget(pane->heading);
        titles->addWidget(pane->document);
        h->addLayout(titles);
        h->addStretch(1);
        QList<ToolbarModeOption> options;
        for (DiscussionDocument d : pickerOrder)
            options.append(ToolbarModeOption{DiscussionFeed::documentTitle(DiscussionFeed::inputKind(d)), {}});
        pane->picker = new RoundedModePicker(QStringLiteral("Toon pdf"), options, header);
        pane->picker->setSelectionTint(accent(WorkStep::discussion));
        // The handler copies this alone and reads the document from pickerOrder, so both panes'
        // pickers report the same choice for the same index.
        connect(pane->picker, &RoundedModePicker::picked, this, [this](int index) {
            if (index >= 0 && index < pickerOrder.size() && actions_.chooseDocument)
                actions_.chooseDocument(pickerOrder.at(index));
        });
        h->addWidget(pane->picker);
        pane->menuButton = new QToolButton(header);
        pane->menuButton->setObjectName(QStringLiteral("discussion-menu-%1").arg(rawValueString(kind)));
        pane->menuButton->setToolTip(QStringLiteral("Referentieacties"));
        pane->menuButton->setAccessibleName(QStringLiteral("Referentieacties"));
        pane->menuButton->setAutoRaise(true);
        pane->menuButton->setIconSize(QSize(20, 20));
        pane->menu = new NativeActionMenu(pane->menuButton);
        pane->menu->tint = accent(WorkStep::discussion);
        // The two pointers are copied, since pane is a local of this lambda and is moved out when
        // it returns. With the menu as context object, the connection ends when the menu is
        // destroyed.
        connect(pane->menuButton, &QToolButton::clicked, pane->menu,
                [menu = pane->menu, button = pane->menuButton] { menu->open(button); });
        h->addWidget(pane->menuButton);
        v->addWidget(header);
        auto* line = new QFrame(pane->root);
        line->setFrameShape(QFrame::HLine);
        line->setFixedHeight(1);
        line->setForegroundRole(QPalette::Mid);
        v->addWidget(line);
        pane->view = new ReferencePDFView(renderer, nullptr, pane->root);
        pane->view->setObjectName(QStringLiteral("discussion-view-%1").arg(rawValueString(kind)));
        // The kind is bound in here, so the owner can tell which of the two documents was
        // scrolled.
        pane->view->setCallbacks(
            [this, kind](qint64 page) {
                if (actions_.visiblePageChanged)
                    actions_.visiblePageChanged(kind, page);
            },
            {});
        // The discussion step takes no dropped PDFs.
        pane->view->configureAssignmentDrop(std::nullopt, {});
        v->addWidget(pane->view, 1);
        splitter_->addWidget(pane->root);
        return pane;
    };
    // The order of these calls sets the places in the splitter: exercise left, solution right, the
    // reverse of the picker's order.
    exercise_ = make(InputKind::exercise);
    solution_ = make(InputKind::solution);
    solution_->sizing = new WorkspaceSplitSizing(0.5, true, solution_->root);
    // Equal factors share out a change of width evenly: when the workspace grows by 100, each
    // visible pane gets about 50.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);
}

// Defined here, where Pane is a complete type, so that the members holding the panes can delete
// them.
DiscussionWorkspace::~DiscussionWorkspace() = default;

DiscussionWorkspace::Pane& DiscussionWorkspace::paneOf(InputKind kind) const
{
    // A kind other than solution leads to the exercise pane.
    return kind == InputKind::solution ? *solution_ : *exercise_;
}

ReferencePDFView* DiscussionWorkspace::view(InputKind kind) const { return paneOf(kind).view; }
QWidget* DiscussionWorkspace::pane(InputKind kind) const { return paneOf(kind).root; }
QString DiscussionWorkspace::headingText(InputKind kind) const { return paneOf(kind).heading->text(); }
RoundedModePicker* DiscussionWorkspace::picker(InputKind kind) const { return paneOf(kind).picker; }
QList<ActionMenuItem> DiscussionWorkspace::fitMenuItems(InputKind kind) const { return paneOf(kind).menu->items; }

void DiscussionWorkspace::show(const Input& input)
{
    if (built_ && input == input_)
        return;
    // The old input is copied before it is overwritten, because rebuild needs both to find what
    // changed.
    const Input previous = input_;
    const bool first = !built_;
    input_ = input;
    built_ = true;
    rebuild(previous, first);
}

void DiscussionWorkspace::rebuild(const Input& previous, bool first)
{
    ++derivations_;
    const DiscussionFeed::Heading heading = DiscussionFeed::heading(input_.questions, input_.selectedQuestion);
    const InputKind single = DiscussionFeed::inputKind(input_.singleDocument);
    updateSymbols();
    // Both panes are brought up to date, the hidden one too, so switching documents or to the
    // split view finds it ready.
    for (Pane* pane : {exercise_.get(), solution_.get()}) {
        const Document& doc = pane->kind == InputKind::solution ? input_.solution : input_.exercise;
        const Document& before = pane->kind == InputKind::solution ? previous.solution : previous.exercise;
        // In the split view both are visible. Otherwise only the pane of singleDocument is, and
        // the picker below appears in it as the way to the other one.
        pane->root->setVisible(input_.isSplit || pane->kind == single);
        pane->heading->setText(heading.title);
        pane->picker->setVisible(!input_.isSplit);
        pane->picker->setSelectedIndex(int(pickerOrder.indexOf(input_.singleDocument)));
        // The kind is copied rather than the loop's pane pointer, and requestFit looks the pane up
        // when the item is chosen.
        pane->menu->items = DiscussionFeed::fitMenuItems(doc.pageCount, [this, kind = pane->kind](PDFPageFitRequest::Mode mode) {
            requestFit(kind, PDFPageFitRequest(mode));
        });
        pane->view->setInvertsPDFColors(input_.invertsColors);
        // Selecting another question or changing the colours keeps the same bytes, so the document
        // is not loaded again. Absent data is passed on as an empty array.
        if (first || !sameBytes(doc.data, before.data))
            pane->view->setDocument(doc.data.value_or(QByteArray()));
        // The jump follows setDocument, so that it applies to the new document. It is also made
        // when only the bytes changed: with page 4 before and after a replaced PDF, comparing the
        // pages alone would skip it.
        if (first || doc.page != before.page || !sameBytes(doc.data, before.data))
            pane->view->goToPage(doc.page);
    }
    if (solution_->sizing)
        solution_->sizing->set(0.5, true);
}

void DiscussionWorkspace::updateSymbols()
{
    // The icon is made in a fixed ink, so it does not follow the palette by itself and is made
    // again when the palette changes.
    const QColor ink = palette().color(QPalette::WindowText);
    for (Pane* pane : {exercise_.get(), solution_.get()})
        pane->menuButton->setIcon(Symbols::icon(QStringLiteral("ellipsis.circle"), ink));
}

void DiscussionWorkspace::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Skips a palette change that arrives before the constructor has made exercise_, when
    // updateSymbols would dereference a null pointer.
    if (event->type() == QEvent::PaletteChange && exercise_)
        updateSymbols();
}

void DiscussionWorkspace::requestFit(InputKind kind, PDFPageFitRequest request)
{
    // A request whose id was the last one applied to this pane is ignored, so repeating it does
    // not fit the page again. The ids are kept per kind, so the same request can still be applied
    // to the other pane.
    if (appliedFits_.value(kind) == request.id)
        return;
    appliedFits_.insert(kind, request.id);
    paneOf(kind).view->requestPageFit(request.mode);
}

void DiscussionWorkspace::awaitDisplay(std::optional<WorkspaceFadeReadiness> readiness)
{
    for (Pane* pane : {exercise_.get(), solution_.get()}) {
        const WorkspacePDFPane which = pane->kind == InputKind::solution ? WorkspacePDFPane::solution : WorkspacePDFPane::exercise;
        const Document& doc = pane->kind == InputKind::solution ? input_.solution : input_.exercise;
        // isVisibleTo asks whether the pane would show if the workspace did, so a workspace that
        // is itself still hidden counts its panes correctly. A hidden pane is given no readiness.
        if (!readiness || !pane->root->isVisibleTo(this)) {
            pane->view->awaitWorkspaceDisplay(std::nullopt, doc.pageCount > 0);
            continue;
        }
        pane->view->awaitWorkspaceDisplay(readiness->forPane(which), doc.pageCount > 0);
    }
}

} // namespace zv
