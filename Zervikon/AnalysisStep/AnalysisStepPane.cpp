/*
 * Builds the analysis step: a searchable sidebar with a print button beside a heading and a
 * document preview. The window state decides between two modes, one listing students with their
 * questions and one listing the sides of A3 scans, and refresh() rebuilds list, button, heading
 * and preview from the project and that state. Clicks and menu choices mostly travel the other
 * way, as changes handed to callbacks_.updateState, so the widgets hold little state of their own.
 * Callbacks that outlive a refresh capture ids by value and look the rest up again when they run.
 */
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"

#include "Zervikon/AnalysisStep/AnalysisCorrectionGuard.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/AnalysisStep/AnalysisDocumentMode.h"
#include "Zervikon/AnalysisStep/AnalysisDocumentPreviewView.h"
#include "Zervikon/AnalysisStep/AnalysisOverprint.h"
#include "Zervikon/AnalysisStep/AnalysisStudents.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/SidebarSearchControls.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QSplitter>
#include <QToolButton>

namespace zv {

namespace {

// These roles are how a click finds its way back to the data: question rows carry a student and a
// question, headings of students carry a student alone, and side rows carry the page pair.
// rowClicked and rowKey depend on which of them are absent as much as on their values.
constexpr int pageRole = Qt::UserRole + 1; // (scan id, page index) of an A3 side
constexpr int studentRole = Qt::UserRole + 2;
constexpr int questionRole = Qt::UserRole + 3;

constexpr int headerRole = Qt::UserRole + 4;  // a section heading (a student, a scan file)

// The rows as in the other sidebars: headings in bold at 14 points from the edge, rows with their
// text 16 points in, the selection and range fills as rounded shapes inset 8 points from the edges.
class InsetRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Headings are measured in bold because paint draws them in bold. With a line height of 16 a
    // heading becomes 30 high and a row 26. The width is reported as 0 since paint elides long
    // text to the space there is, so a long name asks for no extra width.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QFont font = option.font;
        if (index.data(headerRole).toBool())
            font.setBold(true);
        const int line = QFontMetrics(font).height();
        return {0, index.data(headerRole).toBool() ? line + 14 : line + 10};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& palette = option.widget ? option.widget->palette() : option.palette;
        // The text insets build on this shape: headings add 6 to its 8 and rows add 8, giving 14
        // and 16. In a row 260 wide the fill runs from 8 to 252 and the text of a row from 16 to
        // 244.
        const QRectF shape = QRectF(option.rect).adjusted(8, 1, -8, -1);
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Headings leave before the fill is drawn, so a background set on one would not show. The
        // early return needs its own restore() to balance the save() above.
        if (index.data(headerRole).toBool()) {
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
            painter->setPen(palette.color(QPalette::WindowText));
            const QRectF area = shape.adjusted(6, 4, -6, 0);
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetricsF(bold).elidedText(text, Qt::ElideRight, area.width()));
            painter->restore();
            return;
        }
        const QVariant fill = index.data(Qt::BackgroundRole);
        // A row without a background returns an invalid variant, which does not convert to a
        // brush, and so gets no shape. The selection and range colours reach the delegate this way
        // rather than through the view's own selection.
        if (fill.canConvert<QBrush>() && fill.value<QBrush>().style() != Qt::NoBrush) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill.value<QBrush>());
            painter->drawRoundedRect(shape, 7, 7);
        }
        const QVariant ink = index.data(Qt::ForegroundRole);
        painter->setFont(option.font);
        // Selected rows set a white foreground to stay readable on the tint; the others fall back
        // to the palette's text colour.
        painter->setPen(ink.canConvert<QBrush>() ? ink.value<QBrush>().color() : palette.color(QPalette::Text));
        const QRectF area = shape.adjusted(8, 0, -8, 0);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(option.font).elidedText(text, Qt::ElideRight, area.width()));
        painter->restore();
    }
};

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

} // namespace

// Only the frame is built here; names, rows, the heading menu's entries and the print button's
// text and icons come with refresh(). The state is read through a function each time it is needed.
// A null cache selects the shared one.
AnalysisStepPane::AnalysisStepPane(ProjectWindowContext& context, std::function<const WindowState&()> state,
                                   WorkflowActions& actions, AnalysisStepCallbacks callbacks,
                                   AnalysisPDFRenderCache* cache, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(state)), actions_(actions), callbacks_(std::move(callbacks)),
      zooms_(std::make_shared<WorkspacePDFZooms>())
{
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    auto* sidebar = new QWidget(split);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 8, 0, 6);
    side->setSpacing(8);
    auto* heading = new QWidget(sidebar);
    auto* headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(11, 0, 11, 0);
    headingColumn->setSpacing(0);
    className_ = new QLabel(heading);
    QFont semibold = className_->font();
    semibold.setWeight(QFont::DemiBold);
    className_->setFont(semibold);
    className_->setFixedHeight(22);
    examTitle_ = new QLabel(heading);
    examTitle_->setTextFormat(Qt::PlainText);
    className_->setTextFormat(Qt::PlainText);
    examTitle_->setFixedHeight(19);
    examTitle_->setForegroundRole(QPalette::PlaceholderText);
    headingColumn->addWidget(className_);
    headingColumn->addWidget(examTitle_);
    side->addWidget(heading);

    auto* controls = new SidebarSearchControls(QStringLiteral("Zoek leerling"), QStringLiteral("Sorteer leerlingen"),
                                               controlTint(WorkStep::analysis), sidebar);
    search_ = controls->field();
    sort_ = controls->sortButton();
    controls->attachSortMenu(controlTint(WorkStep::analysis));
    side->addWidget(controls);
    // The two modes keep separate queries, so switching modes does not carry a student's name over
    // into the file search. The mode is read inside the update, at the moment the text changes.
    connect(search_, &SidebarSearchField::queryChanged, this, [this](const QString& text) {
        callbacks_.updateState([&](WindowState& s) {
            if (s.analysisMode == AnalysisWorkspaceMode::overprint)
                s.analysisOverprintSearch = text;
            else
                s.analysisSearch = text;
        });
    });

    list_ = new QListWidget(sidebar);
    list_->setFrameShape(QFrame::NoFrame);
    // Selection lives in the window state and is painted through the rows' background, so the
    // view's own selection is turned off to keep a second highlight from appearing.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setItemDelegate(new InsetRowDelegate(list_));
    // On the sidebar's own background, as the other steps' lists.
    list_->viewport()->setAutoFillBackground(false);
    side->addWidget(list_, 1);
    // A selected row is revealed below its section's heading where both fit.
    reveal_ = new SidebarSelectionReveal(list_, context_.preferences, context_.clock);
    // Counts the rows up to the nearest heading above: for row 7 with its heading at row 5 the
    // answer is 2. A row with no heading above it, such as the first heading itself, yields
    // nothing.
    reveal_->setRowsFromHeader([list = list_](const QModelIndex& index) -> std::optional<int> {
        for (int above = index.row() - 1; above >= 0; --above)
            if (list->item(above)->data(headerRole).toBool())
                return index.row() - above;
        return std::nullopt;
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { rowClicked(list_->row(item)); });

    // The split print button: prints on its main part, exports from its small menu.
    printRow_ = new QWidget(sidebar);
    // The style sheet in stylePrintRow selects the row by this name; changing it in one place
    // alone would lose the coloured background.
    printRow_->setObjectName(QStringLiteral("analysisPrintRow"));
    auto* buttonRow = new QHBoxLayout(printRow_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    print_ = new QToolButton(printRow_);
    print_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    print_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    print_->setMinimumHeight(40);
    options_ = new QToolButton(printRow_);
    options_->setToolTip(AnalysisPrinting::optionsTitle);
    options_->setAccessibleName(AnalysisPrinting::optionsTitle);
    options_->setFixedSize(40, 40);
    // A click opens the menu directly, as this button has no action of its own.
    options_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(options_);
    menu->addAction(AnalysisPrinting::exportItemTitle, this, [this] { exportPDF(); });
    ThemedMenuRows::apply(menu, controlTint(WorkStep::analysis));
    options_->setMenu(menu);
    buttonRow->addWidget(print_);
    buttonRow->addWidget(options_);
    auto* printOuter = new QHBoxLayout;
    printOuter->setContentsMargins(8, 0, 8, 0);
    printOuter->addWidget(printRow_);
    side->addLayout(printOuter);
    connect(print_, &QToolButton::clicked, this, [this] { print(); });

    auto* workspace = new QWidget(split);
    auto* column = new QVBoxLayout(workspace);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headingRow = new QWidget(workspace);
    headingRow->setFixedHeight(int(WindowState::gradingHeaderHeight));
    auto* headingLayout = new QHBoxLayout(headingRow);
    headingLayout->setContentsMargins(14, 0, 14, 0);
    headingLayout->setSpacing(10);
    auto* headingLines = new QVBoxLayout;
    headingLayout->addLayout(headingLines, 1);
    headingLines->setSpacing(3);
    headingLines->addStretch();
    headingTitle_ = new QLabel(headingRow);
    headingTitle_->setFont(semibold);
    headingTitle_->setTextFormat(Qt::PlainText);
    headingPage_ = new QLabel(headingRow);
    headingPage_->setTextFormat(Qt::PlainText);
    headingPage_->setForegroundRole(QPalette::PlaceholderText);
    headingLines->addWidget(headingTitle_);
    headingLines->addWidget(headingPage_);
    headingLines->addStretch();
    headingMenu_ = new QToolButton(headingRow);
    headingMenu_->setAutoRaise(true);
    headingMenu_->setIconSize(QSize(18, 18));
    headingMenu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    headingMenu_->setAccessibleName(QStringLiteral("Referentieacties"));
    headingMenu_->setPopupMode(QToolButton::InstantPopup);
    // This menu stays attached for the life of the pane; refreshHeadingMenu clears and refills it.
    headingMenu_->setMenu(new QMenu(headingMenu_));
    headingLayout->addWidget(headingMenu_);
    column->addWidget(headingRow);
    column->addWidget(divider(workspace));
    preview_ = new AnalysisDocumentPreviewView(cache ? *cache : AnalysisPDFRenderCache::shared(), workspace);
    column->addWidget(preview_, 1);

    split->addWidget(sidebar);
    split->addWidget(workspace);
    // Index 1 is the workspace, so extra width goes to the preview when the window grows and the
    // sidebar keeps its own.
    split->setStretchFactor(1, 1);
    split->setSizes({260, 740});

    setFocusPolicy(Qt::ClickFocus);
    // This connection covers changes to the project. Nothing in the constructor listens for
    // changes to the window state, so those need a call to refresh() from elsewhere.
    connect(&context_.document, &ProjectDocument::valueChanged, this, [this] { refresh(); });
}

// Rebuilds everything shown from the current state. The flag makes a call that arrives while the
// widgets are being filled return at once, so the list is not cleared halfway through its own
// filling.
void AnalysisStepPane::refresh()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    const Project& project = context_.document.project();
    className_->setText(AnalysisStudents::classHeadingTitle(project));
    examTitle_->setText(AnalysisStudents::classHeadingSubtitle(project));
    if (state_().analysisMode == AnalysisWorkspaceMode::overprint)
        refreshOverprint();
    else
        refreshDocument();
    // This has to follow the mode's own refresh, because the menu is enabled by the page line that
    // refresh has just set.
    refreshHeadingMenu();
    refreshSortMenu();
    refreshing_ = false;
}

void AnalysisStepPane::refreshSortMenu()
{
    const WindowState& state = state_();
    // The menu object is kept and only its entries are replaced, so the button's link to it stays
    // intact.
    QMenu* menu = sort_->menu();
    menu->clear();
    // The change is copied into the action, which runs long after this function has returned. The
    // check mark is set from the state, so it shows the order in force rather than the last entry
    // clicked.
    const auto option = [&](const QString& title, bool on, std::function<void(WindowState&)> choose) {
        QAction* action = menu->addAction(title, this, [this, choose] { callbacks_.updateState(choose); });
        action->setCheckable(true);
        action->setChecked(on);
    };
    if (state.analysisMode == AnalysisWorkspaceMode::overprint) {
        sort_->setToolTip(QStringLiteral("Sorteer bestanden"));
        sort_->setAccessibleName(QStringLiteral("Sorteer bestanden"));
        for (const AnalysisOverprintSort order : {AnalysisOverprintSort::importOrder, AnalysisOverprintSort::nameAscending,
                                                  AnalysisOverprintSort::nameDescending})
            option(AnalysisOverprint::sortTitle(order), state.analysisOverprintSort == order,
                   [order](WindowState& s) { s.analysisOverprintSort = order; });
        ThemedMenuRows::apply(menu, controlTint(WorkStep::analysis), true);
        return;
    }
    sort_->setToolTip(QStringLiteral("Sorteer leerlingen"));
    sort_->setAccessibleName(QStringLiteral("Sorteer leerlingen"));
    // The order is captured by value because the loop's own variables are gone by the time an
    // entry is chosen.
    for (const auto& [title, order] : StudentSorting::options(QStringLiteral("Excel-volgorde")))
        option(title, state.analysisSort == order, [order = order](WindowState& s) { s.analysisSort = order; });
    ThemedMenuRows::apply(menu, controlTint(WorkStep::analysis), true);
}

void AnalysisStepPane::refreshHeadingMenu()
{
    // The symbol follows the appearance.
    if (const QColor ink = palette().color(QPalette::WindowText); ink != headingInk_) {
        // The icon is drawn again only when the text colour differs from the one last used, which
        // keeps ordinary refreshes from rebuilding it.
        headingInk_ = ink;
        headingMenu_->setIcon(Symbols::icon(QStringLiteral("ellipsis"), ink));
    }
    const WindowState& state = state_();
    QMenu* menu = headingMenu_->menu();
    menu->clear();
    // The positions carry the meaning: the first title fits the width, the second fits the page,
    // and a third, if the mode has one, toggles the printable margins. At least two titles are
    // required, as they are read without a check.
    const QStringList titles = AnalysisStudents::previewHeadingMenuTitles(state.analysisMode);
    // Each choice is a new request, also the same one again.
    const auto fit = [this](PDFPageFitRequest::Mode mode) {
        // The request is kept in pageFit_ and handed to the preview again on later refreshes, in
        // both modes.
        pageFit_ = PDFPageFitRequest(mode);
        refresh();
    };
    menu->addAction(titles[0], this, [fit] { fit(PDFPageFitRequest::Mode::width); });
    menu->addAction(titles[1], this, [fit] { fit(PDFPageFitRequest::Mode::page); });
    if (titles.size() > 2) {
        QAction* margins = menu->addAction(titles[2], this, [this] {
            callbacks_.updateState([](WindowState& s) { s.showPrintableMargins = !s.showPrintableMargins; });
        });
        margins->setCheckable(true);
        margins->setChecked(state.showPrintableMargins);
    }
    ThemedMenuRows::apply(menu, controlTint(WorkStep::analysis));
    // Without a page line there is no page to act on.
    headingMenu_->setEnabled(headingPage_->isVisibleTo(this) && !headingPage_->text().isEmpty());
    headingMenu_->setToolTip(headingMenu_->isEnabled() ? QStringLiteral("Referentieacties")
                                                       : QStringLiteral("Selecteer eerst een pagina."));
}

void AnalysisStepPane::refreshDocument()
{
    const WindowState& state = state_();
    const Project& project = context_.document.project();
    search_->setPlaceholder(QStringLiteral("Zoek leerling"));
    search_->setQuery(state.analysisSearch);
    // The selection below points into this list, so the list has to stay alive and unchanged until
    // the heading has been worked out at the end.
    const QList<Student> students = AnalysisStudents::analysisStudents(project, state.analysisSort);
    const AnalysisDocumentMode::Selection selection = AnalysisDocumentMode::selection(project, state, students);

    // Read before clear(), which empties the list and with it the scroll range; restoreScroll puts
    // the value back once the rows exist again.
    const int scrolled = list_->verticalScrollBar()->value();
    QListWidgetItem* revealed = nullptr;
    list_->clear();
    const GradingSidebarFilter filter(state.analysisSearch, false, students, project.questions);
    const QColor tint = controlTint(WorkStep::analysis);
    QColor rangeFill(52, 199, 89);
    rangeFill.setAlphaF(0.22);
    for (const Student& student : students) {
        QList<const Question*> questions;
        for (const Question& question : project.questions)
            if (filter.includes(student, question))
                questions.append(&question);
        // While a search is active, a student without a matching question disappears. Without a
        // search the heading stays even when the project has no questions, so students can still
        // be chosen.
        if (questions.isEmpty() && filter.isActive())
            continue;
        // Giving the list as parent appends the item at once, so the order of creation is the
        // order on screen.
        auto* header = new QListWidgetItem(student.name, list_);
        header->setData(studentRole, student.id);
        header->setData(headerRole, true);
        const bool selectedStudent = selection.student && selection.student->id == student.id;
        for (const Question* question : std::as_const(questions)) {
            auto* row = new QListWidgetItem(question->displayLabel(), list_);
            row->setData(studentRole, student.id);
            row->setData(questionRole, question->number);
            const GradingSidebarSelection key{student.id, question->number};
            // The selected row takes precedence over the range: a row that is both gets the solid
            // tint, and the paler green marks the other rows of an explicit range.
            if (selectedStudent && selection.question && selection.question->number == question->number) {
                row->setBackground(tint);
                row->setForeground(Qt::white);
                revealed = row;
            } else if (state.a4PrintRange.isExplicit && state.a4PrintRange.selected.contains(key)) {
                row->setBackground(rangeFill);
            }
        }
    }

    restoreScroll(scrolled, revealed);

    print_->setText(AnalysisPrinting::printA4Title);
    // The recognition callback may be unset, which counts as no recognition running.
    const AnalysisPrinting::ButtonState button = AnalysisPrinting::a4ButtonState(
        project, state, callbacks_.recognitionActive && callbacks_.recognitionActive());
    print_->setEnabled(button.active);
    options_->setEnabled(button.active);
    print_->setToolTip(button.reason.value_or(QString()));
    stylePrintRow(button.active);

    std::optional<qint64> inView;
    // The branch reads selection.student without a further test, so hasPreview must stay false
    // when there is no student. The question may be absent.
    if (AnalysisDocumentMode::hasPreview(selection)) {
        // The id and number are copied because the callbacks below outlive this function, while
        // the selection points into its local list.
        const QUuid student = selection.student->id;
        const std::optional<QString> question =
            selection.question ? std::optional(selection.question->number) : std::nullopt;
        AnalysisDocumentPreview preview = actions_.analysisDocumentPreview(
            *selection.student, selection.question ? std::optional(*selection.question) : std::nullopt);
        preview.pageFitRequest = pageFit_;
        preview.invertsPDFColors = WindowLookups::invertsPDFColors(state);
        preview.resumedPage = state.restoredAnalysisPage;
        preview.readiness = callbacks_.readiness ? callbacks_.readiness() : std::nullopt;
        // One zoom for every student.
        preview.workspaceZoom = zoom(QStringLiteral("document"));
        // A page report carries the student and question the preview was made for, not those
        // selected by the time it arrives.
        preview.onVisiblePageChanged = [this, student, question](qint64 index) {
            callbacks_.updateState(
                [&](WindowState& s) { AnalysisDocumentMode::reportVisiblePage(s, student, question, index); });
        };
        // Edits act only while this student's document is still the one shown.
        if (preview.correctionActions)
            preview.correctionActions = AnalysisCorrectionGuard::guarded(*preview.correctionActions, [this, student] {
                // The answer is worked out afresh at the moment of an edit. Step and mode are
                // tested first; after that the selection is resolved again under the current sort
                // order and its student is compared by id.
                const WindowState& s = state_();
                if (s.workStep != WorkStep::analysis || s.analysisMode != AnalysisWorkspaceMode::document)
                    return false;
                const Project& p = context_.document.project();
                const QList<Student> students = AnalysisStudents::analysisStudents(p, s.analysisSort);
                const AnalysisDocumentMode::Selection now = AnalysisDocumentMode::selection(p, s, students);
                return now.student && now.student->id == student;
            });
        preview_->setPreview(std::move(preview));
        // Asked after setPreview, so that the target page belongs to the new preview and not to
        // the one it replaced.
        inView = AnalysisDocumentMode::pageInView(state, selection, preview_->targetPageIndex());
    } else {
        preview_->showPlaceholder(QStringLiteral("doc.text.viewfinder"), AnalysisDocumentMode::placeholderTitle(selection),
                                  {}, callbacks_.readiness ? callbacks_.readiness() : std::nullopt);
    }
    // The heading takes its correction pages from what preview_ now holds, so this follows both
    // the preview and the placeholder branch.
    const AnalysisDocumentMode::Heading heading =
        AnalysisDocumentMode::heading(project, students, selection, inView, preview_->preview().correctionPages);
    headingTitle_->setText(heading.title.title);
    headingPage_->setText(heading.page ? heading.page->title : QString());
    headingPage_->setVisible(heading.page.has_value());
}

void AnalysisStepPane::refreshOverprint()
{
    const WindowState& state = state_();
    const Project& project = context_.document.project();
    search_->setPlaceholder(QStringLiteral("Zoek bestand of pagina"));
    search_->setQuery(state.analysisOverprintSearch);
    // The sheet cache is dereferenced without a test here, in the edit guard and in rowClicked, so
    // the state must have one whenever this mode is shown.
    const QList<AnalysisOverprintSource> sources = AnalysisOverprint::sources(project, *state.overprintSheetCache);
    const QList<AnalysisOverprintSection> sections =
        AnalysisOverprint::sections(state.analysisOverprintSort, sources, state.analysisOverprintSearch);
    // The selection is sought among the sides of all sources, not among the rows the search
    // leaves. A query that hides the selected side's row therefore does not by itself change what
    // the preview shows.
    const QList<AnalysisOverprintPage> all = AnalysisOverprint::allPages(sources);
    const AnalysisOverprint::Selection selection = AnalysisOverprint::selection(state, all);

    const int scrolled = list_->verticalScrollBar()->value();
    QListWidgetItem* revealed = nullptr;
    list_->clear();
    // The notice appears only when a search found nothing; without a search term, an empty project
    // leaves the list blank and the preview explains why.
    if (sections.isEmpty() && !SidebarSearch(state.analysisOverprintSearch).isEmpty()) {
        auto* item = new QListWidgetItem(QStringLiteral("Geen resultaten"), list_);
        item->setForeground(palette().color(QPalette::PlaceholderText));
        item->setFlags(Qt::NoItemFlags);
    }
    const QColor tint = controlTint(WorkStep::analysis);
    for (const AnalysisOverprintSection& section : sections) {
        auto* header = new QListWidgetItem(section.name, list_);
        header->setToolTip(section.name);
        header->setFlags(Qt::NoItemFlags);
        header->setData(headerRole, true);
        for (const AnalysisOverprintPage& page : section.pages) {
            auto* row = new QListWidgetItem(AnalysisOverprint::pageLabel(page.pageIndex), list_);
            // The scan id and page index together form the key, since page indexes alone repeat
            // between scans. rowClicked expects exactly these two values in this order.
            row->setData(pageRole, QVariant::fromValue(QList<QVariant>{page.scanID, page.pageIndex}));
            // The highlight follows selection.visible, while the preview further down is made for
            // selection.selected. The two are separate values, so the marked row need not be the
            // side the preview was opened on.
            if (selection.visible == page) {
                row->setBackground(tint);
                row->setForeground(Qt::white);
                revealed = row;
            } else if (state.a3PrintRange.isExplicit && state.a3PrintRange.selected.contains(page)) {
                QColor green(52, 199, 89);
                green.setAlphaF(0.22);
                row->setBackground(green);
            }
        }
    }

    restoreScroll(scrolled, revealed);

    print_->setText(AnalysisPrinting::printA3Title);
    const AnalysisPrinting::ButtonState button = AnalysisPrinting::a3ButtonState(
        state, !all.isEmpty(), callbacks_.recognitionActive && callbacks_.recognitionActive());
    print_->setEnabled(button.active);
    options_->setEnabled(button.active);
    print_->setToolTip(button.reason.value_or(QString()));
    stylePrintRow(button.active);

    const AnalysisOverprint::Heading heading = AnalysisOverprint::heading(state, sources);
    headingTitle_->setText(heading.file.title);
    headingPage_->setText(heading.page ? heading.page->title : QString());
    headingPage_->setVisible(heading.page.has_value());

    // The list, the button and the heading are complete by now, so returning here leaves just the
    // preview on its placeholder.
    if (!selection.selected) {
        preview_->showPlaceholder(QStringLiteral("printer"), QStringLiteral("Geen A3-bladen"),
                                  QStringLiteral("Importeer dubbelzijdige A3-scans om de overdruk te bekijken."),
                                  callbacks_.readiness ? callbacks_.readiness() : std::nullopt);
        return;
    }
    // The token, the list of sides and the selected side are captured by value below, so a visible
    // side reported later is handled with the data its preview was built from, even if the state
    // has moved on.
    const QUuid token = state.overprintNavigationID;
    const AnalysisOverprintPage selected = *selection.selected;
    AnalysisDocumentPreview preview = actions_.analysisOverprintPreview(
        selected.scanID, selected.pageIndex, state.overprintCalibration, token, pageFit_,
        zoom(QStringLiteral("overprint")), WindowLookups::invertsPDFColors(state), state.showPrintableMargins,
        [this, token, all, selected](qint64 index) {
            callbacks_.updateState(
                [&](WindowState& s) { AnalysisOverprint::reportVisibleSide(s, token, all, selected, index); });
        });
    preview.readiness = callbacks_.readiness ? callbacks_.readiness() : std::nullopt;
    // Edits act only while this file's sheets are still the ones shown.
    if (preview.correctionActions)
        preview.correctionActions = AnalysisCorrectionGuard::guarded(*preview.correctionActions, [this, scan = selected.scanID] {
            const WindowState& s = state_();
            if (s.workStep != WorkStep::analysis || s.analysisMode != AnalysisWorkspaceMode::overprint)
                return false;
            const QList<AnalysisOverprintSource> sources =
                AnalysisOverprint::sources(context_.document.project(), *s.overprintSheetCache);
            const AnalysisOverprint::Selection now = AnalysisOverprint::selection(s, AnalysisOverprint::allPages(sources));
            return now.selected && now.selected->scanID == scan;
        });
    // The preview is moved away here, so changes to it such as the readiness and the guard have to
    // come before this line.
    preview_->setPreview(std::move(preview));
}

// The pane name is all that differs between the two callers, which ask for "document" and
// "overprint". No student or file is passed in, so the zoom does not depend on which one is shown.
std::shared_ptr<WorkspacePDFZoom> AnalysisStepPane::zoom(const QString& pane)
{
    return WindowLookups::sharedViewerZoom(zooms_, context_.document, WorkStep::analysis, pane, std::nullopt, false);
}

// Colours the two buttons as one shape: the row carries the rounded background and the buttons on
// it are transparent. The inactive look uses the same accent at 12 percent opacity with the
// placeholder ink.
void AnalysisStepPane::stylePrintRow(bool active)
{
    QColor fill = accent(WorkStep::analysis);
    fill.setAlphaF(active ? 1.0 : 0.12);
    const QColor ink = active ? QColor(Qt::white) : palette().color(QPalette::PlaceholderText);
    const QString sheet =
        QStringLiteral("#analysisPrintRow { background: %1; border-radius: 10px; }"
                       " QToolButton { color: %2; border: none; background: transparent; font-weight: 600; }"
                       " QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb));
    // The sheet contains both the fill and the ink, so an equal text means that the icons are
    // right too. On the first call the row has no sheet yet, which is why the icons are set then.
    if (printRow_->styleSheet() == sheet)
        return;
    printRow_->setStyleSheet(sheet);
    print_->setIcon(Symbols::icon(QStringLiteral("printer"), ink));
    options_->setIcon(Symbols::icon(QStringLiteral("chevron.down"), ink));
}

namespace {
// What identifies a row across refills: its student and question, or its scan side.
QString rowKey(const QListWidgetItem* item)
{
    // Roles that are absent become empty parts, which keeps the kinds of rows apart. Question 4 of
    // student S gives "S/4", the heading of S gives "S/", and page index 2 of scan F gives
    // "//F/2".
    QStringList parts{item->data(studentRole).toString(), item->data(questionRole).toString()};
    for (const QVariant& part : item->data(pageRole).toList())
        parts.append(part.toString());
    return parts.join(QLatin1Char('/'));
}
} // namespace

// Items are deleted on a refill, so the row revealed last is remembered by its key and not by
// pointer. An unchanged key leaves the user's scrolling alone.
void AnalysisStepPane::restoreScroll(int scrolled, QListWidgetItem* selected)
{
    // The list was filled anew: it keeps its scroll position; a newly selected row is revealed
    // (again when the refill came while its reveal was under way).
    list_->verticalScrollBar()->setValue(scrolled);
    const QString key = selected ? rowKey(selected) : QString();
    if (key == revealedRow_ && !reveal_->isRunning())
        return;
    // With no selected row the stored key becomes empty, so selecting the same row again later
    // counts as new and reveals it.
    revealedRow_ = key;
    if (selected)
        reveal_->reveal(list_->model()->index(list_->row(selected), 0));
}

// Translates a click into a change of selection and print range. What is needed from the items is
// copied out before updateState is called, since a refill in response would delete them.
void AnalysisStepPane::rowClicked(int row)
{
    QListWidgetItem* item = list_->item(row);
    if (!item)
        return;
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    if (state_().analysisMode != AnalysisWorkspaceMode::overprint) {
        const QUuid id = item->data(studentRole).toUuid();
        if (id.isNull())
            return;
        const QString question = item->data(questionRole).toString();
        // A student's heading has no question number. Clicking it changes the student alone; the
        // stored question and the print range stay as they are.
        if (question.isEmpty()) {
            callbacks_.updateState([&](WindowState& s) { s.analysisStudentID = id; });
            return;
        }
        // The print range runs over the listed question rows.
        QList<GradingSidebarSelection> visible;
        // Headings are skipped for want of a number. As the list holds just the rows that passed
        // the search, the range is given the questions in the order and extent the user sees.
        for (int i = 0; i < list_->count(); ++i) {
            const QString number = list_->item(i)->data(questionRole).toString();
            if (!number.isEmpty())
                visible.append({list_->item(i)->data(studentRole).toUuid(), number});
        }
        const Project& project = context_.document.project();
        callbacks_.updateState([&](WindowState& s) {
            // The selection points into the list, which must outlive it.
            const QList<Student> students = AnalysisStudents::analysisStudents(project, s.analysisSort);
            const AnalysisDocumentMode::Selection current = AnalysisDocumentMode::selection(project, s, students);
            // The anchor is the row selected before this click, so it has to be found before the
            // two assignments below overwrite the selection. Without both a student and a question
            // there is none.
            std::optional<GradingSidebarSelection> anchor;
            if (current.student && current.question)
                anchor = GradingSidebarSelection{current.student->id, current.question->number};
            s.a4PrintRange.click({id, question}, visible, modifiers.testFlag(Qt::ControlModifier),
                                 modifiers.testFlag(Qt::ShiftModifier), anchor);
            s.analysisStudentID = id;
            s.analysisQuestionNumber = question;
        });
        return;
    }
    const QList<QVariant> key = item->data(pageRole).toList();
    // File headings and the notice of no results carry no page key, so their list is empty and the
    // click is ignored.
    if (key.size() != 2)
        return;
    const AnalysisOverprintPage page{key[0].toUuid(), key[1].toLongLong()};
    const Project& project = context_.document.project();
    callbacks_.updateState([&](WindowState& s) {
        const QList<AnalysisOverprintSource> sources = AnalysisOverprint::sources(project, *s.overprintSheetCache);
        // Two lists are used on purpose: the range runs over the rows listed under the current
        // search and sort, while the current selection is sought among all sides.
        const QList<AnalysisOverprintPage> visible = AnalysisOverprint::flattened(
            AnalysisOverprint::sections(s.analysisOverprintSort, sources, s.analysisOverprintSearch));
        const AnalysisOverprint::Selection current =
            AnalysisOverprint::selection(s, AnalysisOverprint::allPages(sources));
        // The current side is determined and passed to the range before choose() moves the
        // selection to the clicked page.
        s.a3PrintRange.click(page, visible, modifiers.testFlag(Qt::ControlModifier),
                             modifiers.testFlag(Qt::ShiftModifier), current.visible);
        AnalysisOverprint::choose(s, page);
    });
}

// The mode and the calibration are read at the moment of the click. The print range is not passed
// along here, in either mode.
void AnalysisStepPane::print()
{
    if (state_().analysisMode == AnalysisWorkspaceMode::overprint)
        actions_.printOverprint(state_().overprintCalibration);
    else
        actions_.printA4();
}

// Follows the same split by mode as print(), with the overprint exported under the batch scope.
void AnalysisStepPane::exportPDF()
{
    if (state_().analysisMode == AnalysisWorkspaceMode::overprint)
        actions_.exportOverprint(OverprintScope::batch, state_().overprintCalibration);
    else
        actions_.exportPDF();
}

} // namespace zv
