/*
 * Shows the exam-paper library as a list with a preview and a bar of buttons, and carries user
 * actions to an ExamPaperLibraryState. An action changes the state first and then calls sync(),
 * which brings list, selection, preview, buttons and editor in line with it and presents a pending
 * error. Imports run on a thread pool and come back to the UI thread through a queued call.
 * Thumbnails, preview and editors share one renderer, so they have to be destroyed before it.
 * Manage and choose mode build different buttons, and code that touches these must check the mode.
 */
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryView.h"

#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperImportRequests.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryPresenter.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateCanvas.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateEditor.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperThumbnails.h"
#include "Zervikon/Session/ProjectExportSettings.h"

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <variant>

namespace zv {

// --- The list model

void ExamPaperListModel::setPapers(const QList<ProjectExamPaper>& papers, const QUuid& standard)
{
    // Rows count as the same only if the ids agree in number and order. Then the view keeps its
    // current row and scroll position; otherwise the model is reset and sync() sets the current
    // row again.
    bool sameRows = papers.size() == papers_.size();
    for (qsizetype i = 0; sameRows && i < papers.size(); ++i)
        sameRows = papers[i].id() == papers_[i].id();
    if (!sameRows) {
        beginResetModel();
        papers_ = papers;
        standard_ = standard;
        endResetModel();
        return;
    }
    // Compared while the old values are still held. If the standard moves from row 0 to row 2 and
    // no manifest differs, rows 0 and 2 are reported and row 1 is not.
    QList<int> changed;
    for (qsizetype i = 0; i < papers.size(); ++i)
        if (!(papers[i].manifest == papers_[i].manifest) || (papers[i].id() == standard) != (papers_[i].id() == standard_))
            changed.append(int(i));
    // The new values must be in place before dataChanged goes out, because receivers may call
    // data() at once.
    papers_ = papers;
    standard_ = standard;
    for (int row : changed)
        Q_EMIT dataChanged(index(row), index(row));
}

// The pointer leads into papers_ and is valid only until the next setPapers(); callers that go on
// to change the list need a copy.
const ProjectExamPaper* ExamPaperListModel::paper(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= papers_.size())
        return nullptr;
    return &papers_[index.row()];
}

// Gives an invalid index for an id that is not listed.
QModelIndex ExamPaperListModel::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < papers_.size(); ++i)
        if (papers_[i].id() == id)
            return index(int(i));
    return {};
}

// The variant may have left the list while its thumbnail was being made; the signal is then
// dropped.
void ExamPaperListModel::paperChanged(const QUuid& id)
{
    const QModelIndex i = indexOf(id);
    if (i.isValid())
        Q_EMIT dataChanged(i, i);
}

// A flat list: a valid parent is a row, and rows have no children.
int ExamPaperListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(papers_.size()); }

QVariant ExamPaperListModel::data(const QModelIndex& index, int role) const
{
    const ProjectExamPaper* p = paper(index);
    if (!p)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole: return p->manifest.displayName;
    case idRole: return p->id();
    case standardRole: return p->id() == standard_;
    default: return {};
    }
}

namespace {

constexpr QSize thumbnailFrame{85, 64};
constexpr int rowPadding = 6;

// Fades the palette's own text colour through its alpha, so the result suits light and dark
// palettes alike.
QColor secondaryText(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.62);
    return c;
}

// Scales the given font instead of using a fixed size: a 13 pt base gives 11.05 pt.
QFont captionFont(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.85);
    return f;
}

QFont calloutFont(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.93);
    return f;
}

// A row: the thumbnail in its 85 × 64 frame, then the name in medium weight and, for the
// standard variant, "Standaard" in the caption style.
class ExamPaperRowDelegate final : public QStyledItemDelegate {
public:
    // Keeps references only, so model and thumbnails must outlive the delegate; the view's
    // destructor deletes the list before its thumbnails_ member goes.
    ExamPaperRowDelegate(const ExamPaperListModel& model, ExamPaperThumbnails& thumbnails, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), thumbnails_(thumbnails)
    {
    }

    // 64 + 2 × 6 = 76 high whatever the row holds. The list is set to uniform item sizes and
    // depends on this.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), thumbnailFrame.height() + 2 * rowPadding};
    }

    // Draws the whole row without the base class, so selection, text and eliding are handled here.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ProjectExamPaper* paper = model_.paper(index);
        if (!paper)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(4, 1, -4, -1);
        const QWidget* widget = option.widget;
        const QPalette& palette = option.palette;
        if (option.state & QStyle::State_Selected) {
            // Taken from the active colour group, so the hue stays the same in an inactive window;
            // focus changes only the opacity.
            QColor fill = palette.color(QPalette::Active, QPalette::Highlight);
            fill.setAlphaF(widget && widget->hasFocus() ? 0.22 : 0.14);
            QPainterPath shape;
            shape.addRoundedRect(row, 6, 6);
            p->fillPath(shape, fill);
        }
        // An option rect 76 high leaves a row of 74 after the inset, so the frame starts (74 - 64)
        // / 2 = 5 below the row's top.
        const QRectF frame(row.left() + 6, row.top() + (row.height() - thumbnailFrame.height()) / 2,
                           thumbnailFrame.width(), thumbnailFrame.height());
        // A null image leaves the frame empty while the text keeps its place; the `ready` signal
        // repaints the row later.
        const QImage image = thumbnails_.image(*paper);
        if (!image.isNull()) {
            // Fits the page inside the frame without distortion: a 210 × 297 page becomes about 45
            // × 64 and is centred in the 85 wide frame.
            const QSizeF size = image.deviceIndependentSize().scaled(frame.size(), Qt::KeepAspectRatio);
            const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                                size.width(), size.height());
            // Reaches half a unit beyond the image on each side, so a thin rim remains visible as
            // an outline. It must be drawn before the image.
            p->fillRect(target.adjusted(-0.5, -0.5, 0.5, 0.5), QColor(0, 0, 0, 60));
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(target, image);
        }
        const double textLeft = frame.right() + 10;
        const QRectF text(textLeft, row.top(), row.right() - textLeft - 6, row.height());
        QFont name = option.font;
        name.setWeight(QFont::Medium);
        const QFontMetricsF nameMetrics(name);
        const bool standard = index.data(ExamPaperListModel::standardRole).toBool();
        const QFont caption = captionFont(option.font);
        const QFontMetricsF captionMetrics(caption);
        // Name and caption are centred as one block. With heights of 16 and 13 the block is 16 + 3
        // + 13 = 32, so in a row of 74 the name starts 21 below the top.
        const double block = nameMetrics.height() + (standard ? 3 + captionMetrics.height() : 0);
        double y = text.top() + (text.height() - block) / 2;
        p->setFont(name);
        p->setPen(palette.color(QPalette::WindowText));
        p->drawText(QRectF(text.left(), y, text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(paper->manifest.displayName, Qt::ElideRight, text.width()));
        if (standard) {
            y += nameMetrics.height() + 3;
            p->setFont(caption);
            p->setPen(secondaryText(palette));
            p->drawText(QRectF(text.left(), y, text.width(), captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Standaard"));
        }
        // The painter is shared with the other rows, so font, pen and render hints must not leak
        // out.
        p->restore();
    }

private:
    const ExamPaperListModel& model_;
    ExamPaperThumbnails& thumbnails_;
};

// The list: plain rows on the window's background, a context menu from the view in manage mode.
class ExamPaperList final : public QListView {
public:
    using QListView::QListView;
    // Set by build() in manage mode only; while it is empty a right click does nothing.
    std::function<void(const QModelIndex&, QPoint)> onContextMenu;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The position is in viewport coordinates, as indexAt() expects; a click below the last
        // row gives an invalid index.
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid() && onContextMenu)
            onContextMenu(index, event->globalPos());
    }
};

QWidget* makePlaceholder(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("placeholder"));
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(8);
    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("symbol"));
    icon->setAlignment(Qt::AlignCenter);
    // Symbol colour and pixel density are read from the parent once, when the placeholder is made.
    icon->setPixmap(Symbols::pixmap(QStringLiteral("doc"), 40, secondaryText(parent->palette()), parent->devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Kies examenpapier"), panel);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    column->addStretch();
    column->addWidget(icon);
    column->addWidget(title);
    column->addStretch();
    return panel;
}

// In a dialog a push button is auto-default and would answer Enter when focused. Switching that
// off leaves Enter to a button that is explicitly made the default.
QPushButton* button(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// --- The view

ExamPaperLibraryView::ExamPaperLibraryView(ProjectExportSettings* projectExport, bool choosing, bool importImmediately,
                                           std::function<void()> dismiss, Services services, QWidget* parent)
    : QWidget(parent), state_(choosing, services.location), projectExport_(projectExport),
      importImmediately_(importImmediately), dismiss_(std::move(dismiss)), services_(std::move(services)),
      renderer_(std::make_unique<ScanPreviewRenderer>())
{
    setObjectName(choosing ? QStringLiteral("examPaperChooser") : QStringLiteral("examPaperManager"));
    applyWorkspaceTheme(this, WorkStep::marking);
    // Must exist before build(), which hands the row delegate a reference to it.
    thumbnails_ = std::make_unique<ExamPaperThumbnails>(renderer_.get(), devicePixelRatioF());
    build();
    // Connected after build(), which creates model_.
    connect(thumbnails_.get(), &ExamPaperThumbnails::ready, model_, &ExamPaperListModel::paperChanged);
    // The request reaches every open view; importPDF() itself ignores it while an import, a file
    // panel or an editor is open.
    connect(&ExamPaperImportRequests::center(), &ExamPaperImportRequests::requested, this, &ExamPaperLibraryView::importPDF);
    // The view also works without a project; copying from it and using a paper in it then stay
    // disabled.
    if (projectExport_)
        connect(projectExport_, &ProjectExportSettings::selectionChanged, this, &ExamPaperLibraryView::syncButtons);
    // Gives the widgets a consistent first state with an empty list; the variants are read once
    // the view is shown.
    sync();
}

ExamPaperLibraryView::~ExamPaperLibraryView()
{
    // Editors draw through this view's renderer: none outlives it.
    delete editor_;
    // These editors are waiting for a deferred delete and belong to the window, not to this view.
    // A QPointer whose editor is already gone is null, and deleting null does nothing.
    for (const QPointer<ExamPaperTemplateEditor>& closing : std::as_const(closing_))
        delete closing.data();
    // The canvas and the list render through the renderer: they go first.
    delete split_;
}

// Runs once, from the constructor, and needs renderer_ and thumbnails_ to be set.
void ExamPaperLibraryView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);
    model_ = new ExamPaperListModel(this);
    auto* list = new ExamPaperList(split_);
    list_ = list;
    list_->setObjectName(QStringLiteral("variants"));
    list_->setModel(model_);
    list_->setItemDelegate(new ExamPaperRowDelegate(*model_, *thumbnails_, list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMinimumWidth(245);
    list_->setMaximumWidth(340);
    list_->setSpacing(1);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->viewport()->setAutoFillBackground(false);
    detail_ = new QStackedWidget(split_);
    detail_->setMinimumWidth(300);
    placeholder_ = makePlaceholder(detail_);
    preview_ = new ExamPaperTemplateCanvas(renderer_.get(), detail_);
    detail_->addWidget(placeholder_);
    detail_->addWidget(preview_);
    split_->addWidget(list_);
    split_->addWidget(detail_);
    // Extra width goes to the preview; the list keeps its width when the window grows.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({290, 500});
    column->addWidget(split_, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    // A plain line frame is drawn in the WindowText colour, so the faint tone is set through that
    // role.
    QPalette dividerPalette = divider->palette();
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15);
    dividerPalette.setColor(QPalette::WindowText, line);
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    // One container for the buttons, so that syncButtons() can disable the whole bar during an
    // import.
    bottom_ = new QWidget(this);
    bottom_->setObjectName(QStringLiteral("bottom"));
    auto* rows = new QVBoxLayout(bottom_);
    rows->setContentsMargins(14, 14, 14, 14);
    rows->setSpacing(10);
    if (!state_.choosing) {
        auto* first = new QHBoxLayout;
        import_ = button(QStringLiteral("Importeer examenpapier\u2026"), bottom_);
        copy_ = button(QStringLiteral("Examenpapier uit huidig project bewaren\u2026"), bottom_);
        busyIndicator_ = new QProgressBar(bottom_);
        // An empty range makes the bar show an endless animation instead of a percentage.
        busyIndicator_->setRange(0, 0);
        busyIndicator_->setTextVisible(false);
        busyIndicator_->setFixedSize(72, 8);
        busyIndicator_->setAccessibleName(QStringLiteral("Bezig met importeren"));
        first->addWidget(import_);
        first->addWidget(copy_);
        first->addStretch();
        first->addWidget(busyIndicator_);
        rows->addLayout(first);
        auto* second = new QHBoxLayout;
        edit_ = button(QStringLiteral("Bewerk\u2026"), bottom_);
        standard_ = button(QStringLiteral("Gebruik als standaard"), bottom_);
        done_ = button(QStringLiteral("Gereed"), bottom_);
        second->addWidget(edit_);
        second->addWidget(standard_);
        second->addStretch();
        second->addWidget(done_);
        rows->addLayout(second);
        connect(import_, &QPushButton::clicked, this, &ExamPaperLibraryView::importPDF);
        connect(copy_, &QPushButton::clicked, this, &ExamPaperLibraryView::copyCurrentProject);
        // The chosen variant is looked up at the click, because the selection and the list change
        // after this connection is made.
        connect(edit_, &QPushButton::clicked, this, [this] {
            if (const ProjectExamPaper* chosen = state_.chosen())
                beginEditing(*chosen);
        });
        connect(standard_, &QPushButton::clicked, this, [this] {
            if (const ProjectExamPaper* chosen = state_.chosen())
                makeStandard(chosen->id());
        });
        connect(done_, &QPushButton::clicked, this, [this] {
            if (dismiss_)
                dismiss_();
        });
    } else {
        auto* note = new QLabel(QStringLiteral("De gekozen variant wordt in dit project opgeslagen. Bestaande handmatige "
                                               "plaatsingen blijven behouden."),
                                bottom_);
        note->setObjectName(QStringLiteral("note"));
        note->setWordWrap(true);
        note->setFont(calloutFont(note->font()));
        QPalette notePalette = note->palette();
        notePalette.setColor(QPalette::WindowText, secondaryText(palette()));
        note->setPalette(notePalette);
        rows->addWidget(note);
        auto* row = new QHBoxLayout;
        cancel_ = button(QStringLiteral("Annuleer"), bottom_);
        use_ = button(QStringLiteral("Gebruik examenpapier"), bottom_);
        // Makes Enter confirm the choice when the view sits in a dialog.
        use_->setDefault(true);
        row->addWidget(cancel_);
        row->addStretch();
        row->addWidget(use_);
        rows->addLayout(row);
        connect(cancel_, &QPushButton::clicked, this, [this] {
            if (dismiss_)
                dismiss_();
        });
        connect(use_, &QPushButton::clicked, this, &ExamPaperLibraryView::useChosen);
    }
    column->addWidget(bottom_);

    // The selection model exists only after setModel(), and a later setModel() would replace it
    // and lose this connection.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // The change comes from sync() itself, so the state already holds this selection.
        if (syncing_)
            return;
        const ProjectExamPaper* paper = model_->paper(current);
        select(paper ? std::optional<QUuid>(paper->id()) : std::nullopt);
    });
    if (!state_.choosing) {
        connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
            // Passes a copy, because the found paper lies in the model's list, which sync()
            // assigns again during the call.
            if (const ProjectExamPaper* paper = model_->paper(index))
                beginEditing(ProjectExamPaper(*paper));
        });
        list->onContextMenu = [this](const QModelIndex& index, QPoint globalPos) {
            const ProjectExamPaper* found = model_->paper(index);
            if (!found)
                return;
            // A copy, because events handled while the menu is open can renew the model's list and
            // leave `found` dangling.
            const ProjectExamPaper paper = *found;
            QMenu menu(this);
            for (const MenuItem& item : menuItems(paper)) {
                QAction* action = menu.addAction(item.title);
                action->setEnabled(item.enabled);
                // The actions run inside exec(), while the menu on the stack still exists.
                connect(action, &QAction::triggered, this, item.action);
            }
            menu.exec(globalPos);
        };
    }
}

ExamPaperTemplateEditor* ExamPaperLibraryView::editor() const { return editor_.data(); }

// A presenter given through the services takes precedence, which lets tests answer the dialogs.
ExamPaperLibraryPresenter& ExamPaperLibraryView::presenter() const
{
    return services_.presenter ? *services_.presenter : ExamPaperLibraryPresenter::dialogs();
}

// An open editor covers the view, so alerts go over the editor. The cast is needed because a const
// method hands out a widget for use as a parent.
QWidget* ExamPaperLibraryView::alertParent() const
{
    return editor_ ? static_cast<QWidget*>(editor_.data()) : const_cast<ExamPaperLibraryView*>(this);
}

void ExamPaperLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Read before the flag is set and captured by value: later shows reload the list again but do
    // not repeat the import.
    const bool first = !appeared_;
    appeared_ = true;
    // The appearance task: a reload, and for a window opened to import, the import once.
    QTimer::singleShot(0, this, [this, first] {
        reload();
        if (first && importImmediately_)
            importPDF();
    });
}

void ExamPaperLibraryView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The active project's exam paper may have changed while another window was active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        syncButtons();
}

void ExamPaperLibraryView::reload()
{
    state_.reload();
    sync();
}

// Also reached from the list's own selection change; sync() then finds the current row already
// right and updates the preview and buttons.
void ExamPaperLibraryView::select(const std::optional<QUuid>& id)
{
    state_.select(id);
    sync();
}

void ExamPaperLibraryView::beginEditing(const ProjectExamPaper& paper)
{
    state_.beginEditing(paper);
    sync();
}

void ExamPaperLibraryView::copyCurrentProject()
{
    // The snapshot is taken at the moment of the call. Without a project or an exam paper in it
    // the state opens no draft.
    state_.copyCurrentProject(projectExport_ ? projectExport_->projectSnapshot() : std::nullopt);
    sync();
}

void ExamPaperLibraryView::makeStandard(const QUuid& id)
{
    state_.makeStandard(id);
    sync();
}

// Takes the rename through the state in one go: begin, ask, then confirm or cancel. The view waits
// in askName() meanwhile.
void ExamPaperLibraryView::requestRename(const ProjectExamPaper& paper)
{
    state_.beginRenaming(paper);
    const std::optional<QString> typed = presenter().askName(this, state_.newName);
    if (typed) {
        // Must be set first, since confirmRenaming() reads the name from the state.
        state_.newName = *typed;
        state_.confirmRenaming();
    } else {
        state_.cancelRenaming();
    }
    sync();
}

// The paper stays pending in the state while the question is open, and either answer clears it.
void ExamPaperLibraryView::requestRemoval(const ProjectExamPaper& paper)
{
    state_.beginRemoving(paper);
    if (presenter().confirmRemoval(this))
        state_.confirmRemoval();
    else
        state_.cancelRemoval();
    sync();
}

void ExamPaperLibraryView::useChosen()
{
    // The button's enabled flag is the rule here too, so a direct call does nothing in manage
    // mode, during an import or without a usable choice.
    if (!use_ || !use_->isEnabled())
        return;
    // The paper is handed to the project before dismiss_ runs, as that callback may close the
    // window.
    if (const ProjectExamPaper* chosen = state_.chosen(); chosen && projectExport_)
        projectExport_->setExamPaper(*chosen);
    if (dismiss_)
        dismiss_();
}

QList<ExamPaperLibraryView::MenuItem> ExamPaperLibraryView::menuItems(const ProjectExamPaper& paper)
{
    if (state_.choosing)
        return {};
    const bool editable = ExamPaperLibraryState::canRename(paper);
    // Editing stays enabled for the built-in variant, because it opens a copy; renaming and
    // removing it are disabled. The actions own their paper or id, so they stay valid after the
    // list is renewed.
    return {{QStringLiteral("Bewerk\u2026"), true, false, [this, paper] { beginEditing(paper); }},
            {QStringLiteral("Naam wijzigen\u2026"), editable, false, [this, paper] { requestRename(paper); }},
            {QStringLiteral("Gebruik als standaard"), true, false, [this, id = paper.id()] { makeStandard(id); }},
            {QStringLiteral("Verwijder\u2026"), editable, true, [this, paper] { requestRemoval(paper); }}};
}

void ExamPaperLibraryView::importPDF()
{
    // `busy` is set only once a file has been picked, so panelOpen_ covers the time before that
    // and prevents a second panel.
    if (!state_.canImport() || panelOpen_)
        return;
    panelOpen_ = true;
    // The panel answers later, when the view may be gone; the pointer is then null and the answer
    // is dropped.
    QPointer<ExamPaperLibraryView> self(this);
    presenter().choosePDF(this, [self](std::optional<QString> path) {
        if (!self)
            return;
        // Cleared for a cancelled panel as well, or no further import could start.
        self->panelOpen_ = false;
        // Asked again, because an editor may have been opened while the panel was up.
        if (!path || !self->state_.canImport())
            return;
        self->state_.beginImport();
        self->sync();
        QThreadPool* pool = self->services_.pool ? self->services_.pool : &WorkPool::shared();
        // Path and factory are copied into the task, so the worker thread reads nothing from the
        // view.
        pool->start([self, path = *path, make = self->services_.make] {
            std::variant<ProjectExamPaper, QString> result;
            // An exception must not leave the pool's task, so a failure becomes its text here and
            // travels back as the second alternative of the variant.
            try {
                result = importBlankPaper(path, make);
            } catch (const std::exception& e) {
                result = examPaperErrorDescription(e);
            } catch (...) {
                result = examPaperErrorDescription(std::current_exception());
            }
            // The view may go during the import: it is looked at on the UI thread only.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, result = std::move(result)] {
                    // The call is posted to the application object instead of the view, so its
                    // delivery does not depend on a view that may be deleted in the meantime.
                    if (self)
                        self->finishImport(result);
                },
                Qt::QueuedConnection);
        });
    });
}

// Both outcomes clear `busy` in the state, and sync() then enables the buttons again.
void ExamPaperLibraryView::finishImport(const std::variant<ProjectExamPaper, QString>& result)
{
    if (const auto* paper = std::get_if<ProjectExamPaper>(&result))
        state_.finishImport(*paper);
    else
        state_.failImport(std::get<QString>(result));
    sync();
}

// Can be called at any time and repeated: parts that already match the state are left as they are.
// The error comes last, so the window is up to date behind the alert.
void ExamPaperLibraryView::sync()
{
    // Moving the current row below emits currentChanged, whose handler would otherwise call
    // select() and enter sync() again.
    syncing_ = true;
    model_->setPapers(state_.papers, state_.standard);
    // Points into state_.papers, so nothing up to the preview binding may change that list.
    const ProjectExamPaper* chosen = state_.chosen();
    const QModelIndex current = chosen ? model_->indexOf(chosen->id()) : QModelIndex();
    // The second half covers a row that is current but not highlighted. When both already match,
    // the selection model is not touched.
    if (current != list_->currentIndex() || (current.isValid() && !list_->selectionModel()->isSelected(current))) {
        if (current.isValid())
            list_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        else
            list_->selectionModel()->clear();
    }
    syncing_ = false;

    if (chosen) {
        // A constant binding: the preview shows the variant as listed.
        if (!previewed_ || !(*previewed_ == *chosen)) {
            // Remembering the bound variant avoids a new binding on each sync; a changed paper
            // with the same id still differs here and is bound again.
            previewed_ = *chosen;
            // The lambda owns a copy, so the preview does not depend on the state's list.
            preview_->bind({[paper = *chosen] { return paper; }, {}}, false, nullptr);
        }
        detail_->setCurrentWidget(preview_);
    } else {
        detail_->setCurrentWidget(placeholder_);
    }
    syncButtons();
    syncEditor();
    Q_EMIT stateChanged();

    // An alert may let other events run that call sync(); the flag keeps those calls from putting
    // up a second alert.
    if (state_.error && !presentingError_) {
        presentingError_ = true;
        // Copied, because the state's text can change while the alert is open.
        const QString message = *state_.error;
        presenter().showError(alertParent(), message);
        state_.clearError();
        presentingError_ = false;
        // Tells listeners that the error is now gone, after the first signal was sent with it
        // still set.
        Q_EMIT stateChanged();
    }
}

// Called on its own when the project selection changes or the window becomes active, so it asks
// the project afresh and does not rely on sync().
void ExamPaperLibraryView::syncButtons()
{
    const bool busy = state_.busy;
    bottom_->setEnabled(!busy);
    if (!state_.choosing) {
        import_->setEnabled(!busy);
        copy_->setEnabled(!busy && ExamPaperLibraryState::canCopy(projectExport_ ? projectExport_->projectSnapshot()
                                                                                 : std::nullopt));
        edit_->setEnabled(!busy && state_.canEditChosen());
        standard_->setEnabled(!busy && state_.canMakeChosenStandard());
        busyIndicator_->setVisible(busy);
    } else {
        // Needs a selected project as well as a chosen variant.
        use_->setEnabled(!busy && state_.canUseChosen(projectExport_ && projectExport_->selection()));
    }
}

void ExamPaperLibraryView::syncEditor()
{
    // No draft means no editor: after a save or a cancel the open one is closed here.
    if (!state_.draft) {
        if (editor_) {
            ExamPaperTemplateEditor* closing = editor_;
            // Cleared first, so that alertParent() no longer picks an editor that is on its way
            // out.
            editor_.clear();
            closing->hide();
            // This can run inside the editor's own save or cancel callback, so deleting it at once
            // would destroy an object still in use.
            closing->deleteLater();
            // Remembered so that the destructor can delete it if the view goes before the deferred
            // delete happens.
            closing_.append(closing);
        }
        return;
    }
    // The same draft keeps its editor and the edits in it. A failed save leaves the draft id
    // unchanged, so the user can correct the paper and save again.
    if (editor_ && editorDraft_ == state_.draft->id)
        return;
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();
        closing_.append(editor_);
    }
    // Drops editors deleted since the last time, so the list does not grow with each draft.
    closing_.removeAll(nullptr);
    editorDraft_ = state_.draft->id;
    // The editor belongs to the window, so its callbacks check that this view still exists.
    QPointer<ExamPaperLibraryView> self(this);
    editor_ = new ExamPaperTemplateEditor(
        state_.draft->paper,
        [self](const ProjectExamPaper& edited) {
            if (!self)
                return;
            // The result is not needed: sync() closes the editor if the draft is gone, or shows
            // the error over it if the draft was kept.
            self->state_.saveDraft(edited);
            self->sync();
        },
        [self] {
            if (!self)
                return;
            self->state_.cancelDraft();
            self->sync();
        },
        renderer_.get(), window());
    editor_->open();
}

} // namespace zv
