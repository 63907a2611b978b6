#include "Zervikon/LinkStep/LinkStepPane.h"

#include "Zervikon/Canvas/AssignmentDragSession.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Cloud/ProjectFramePlacement.h"
#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/Linking/AssignmentDropGeometry.h"
#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {
namespace {

QColor statusColor(LinkStatus status)
{
    switch (status) {
    case LinkStatus::linked:
        return QColor(52, 199, 89);
    case LinkStatus::notAttempted:
        return accentInk(WorkStep::linking);
    case LinkStatus::proposed:
        return QColor(255, 149, 0);
    case LinkStatus::unresolved:
        return QColor(255, 59, 48);
    }
    return {};
}

QIcon dot(LinkStatus status)
{
    QPixmap pixmap(QSize(20, 20));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(statusColor(status));
    p.drawEllipse(QRectF(1.5, 1.5, 7, 7));
    return QIcon(pixmap);
}

QVariant rowValue(const AssignmentQuestionRow& row)
{
    if (const auto* s = std::get_if<StudentQuestionRow>(&row))
        return QStringList{QStringLiteral("student"), s->studentID.toString(), s->questionNumber};
    const auto& r = std::get<ReferenceQuestionRow>(row);
    return QStringList{QStringLiteral("reference"), QString::number(int(r.kind)), r.questionNumber};
}

std::optional<AssignmentQuestionRow> rowFrom(const QVariant& value)
{
    const QStringList parts = value.toStringList();
    if (parts.size() != 3)
        return std::nullopt;
    if (parts[0] == QLatin1String("student"))
        return StudentQuestionRow{QUuid(parts[1]), parts[2]};
    return ReferenceQuestionRow{InputKind(parts[1].toInt()), parts[2]};
}

const Student* studentByID(const Project& project, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    for (const Student& s : project.students)
        if (s.id == *id)
            return &s;
    return nullptr;
}

// The selected student's pages in the order of the page sets.
QList<PageRef> studentPages(const Project& project, const Student& student)
{
    const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
    QList<PageRef> result;
    for (const QList<PageRef>& set : ManualLinkingSets::groups(project))
        for (const PageRef& p : set)
            if (own.contains(p))
                result.append(p);
    return result;
}

} // namespace

LinkStepQuestionList::LinkStepQuestionList(AssignmentDragSession& session, QWidget* parent)
    : QTreeWidget(parent), session_(session)
{
    setHeaderHidden(true);
    setColumnCount(2);
    setRootIsDecorated(false);
    setIndentation(10);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

std::optional<AssignmentDragItem> LinkStepQuestionList::dragItem(const QTreeWidgetItem* item)
{
    if (!item || !item->data(0, draggableRole).toBool())
        return std::nullopt;
    const auto row = rowFrom(item->data(0, rowRole));
    if (!row)
        return std::nullopt;
    if (const auto* s = std::get_if<StudentQuestionRow>(&*row))
        return AssignmentDragItem::studentQuestion(s->studentID, s->questionNumber);
    const auto& r = std::get<ReferenceQuestionRow>(*row);
    return AssignmentDragItem::referenceQuestion(r.kind, r.questionNumber);
}

void LinkStepQuestionList::startDrag(Qt::DropActions)
{
    const auto item = dragItem(currentItem());
    if (item)
        session_.start(*item, currentItem()->text(0), this);
}

LinkStepPane::LinkStepPane(ProjectDocument& document, std::function<const WindowState&()> state,
                           LinkStepCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      document_(document),
      state_(std::move(state)),
      callbacks_(std::move(callbacks)),
      session_(std::make_unique<AssignmentDragSession>()),
      pageSizes_(std::make_unique<ScanPageSizeCache>())
{
    headings_ = std::make_unique<ReferenceHeadingRecognition>(ReferenceHeadingRecognition::Host{
        [this]() -> const Project& { return project(); }, [this]() -> const WindowState& { return state_(); },
        [this](const std::function<void(WindowState&)>& change) {
            if (callbacks_.update)
                callbacks_.update(change);
        },
        [this](const Project& changed, const QString& name) {
            if (callbacks_.write)
                callbacks_.write(changed, name);
        }});
    headings_->finished = [this](InputKind, bool) { refresh(); };
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* main = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(main);

    list_ = new LinkStepQuestionList(*session_, main);
    list_->setMinimumWidth(300);
    main->addWidget(list_);

    auto* work = new QWidget(main);
    auto* column = new QVBoxLayout(work);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(work);
    header->setFixedHeight(int(WindowState::gradingHeaderHeight));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    title_ = new QLabel(header);
    QFont heading = title_->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.35);
    heading.setWeight(QFont::DemiBold);
    title_->setFont(heading);
    subtitle_ = new QLabel(header);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    lines->addWidget(title_);
    lines->addWidget(subtitle_);
    row->addLayout(lines, 1);
    row->addSpacing(12);
    actions_ = new QToolButton(header);
    actions_->setText(tr("Koppelacties"));
    actions_->setPopupMode(QToolButton::InstantPopup);
    actions_->setMenu(new QMenu(actions_));
    row->addWidget(actions_);
    column->addWidget(header);

    split_ = new QSplitter(Qt::Horizontal, work);
    scan_ = new ScanScrollView(std::nullopt, std::nullopt, split_);
    reference_ = new ReferencePDFView(nullptr, nullptr, split_);
    split_->addWidget(scan_);
    split_->addWidget(reference_);
    column->addWidget(split_, 1);
    main->addWidget(work);
    main->setStretchFactor(1, 1);
    main->setSizes({340, 1160});
    split_->setSizes({600, 600});

    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (const auto row = rowFrom(item->data(0, LinkStepQuestionList::rowRole)))
            select(*row);
    });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = list_->itemAt(at);
        const QUuid student(item ? item->data(0, LinkStepQuestionList::studentRole).toString() : QString());
        if (!student.isNull() && !item->parent())
            sectionMenu(student)->popup(list_->viewport()->mapToGlobal(at));
    });
    connect(&document_, &ProjectDocument::changed, this, [this] {
        headings_->projectChanged();
        refresh();
    });
    refresh();
}

LinkStepPane::~LinkStepPane()
{
    headings_->cancel();
    scan_->dismantle();
}

const Project& LinkStepPane::project() const
{
    return document_.project();
}

void LinkStepPane::refresh()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    rebuildList();
    rebuildScan();
    rebuildReference();
    rebuildHeader();
    refreshing_ = false;
}

void LinkStepPane::rebuildList()
{
    const Project& p = project();
    const WindowState& state = state_();
    const SidebarSearch search(state.assignmentSearch);
    const QList<PageRef> pages = WindowLookups::orderedScanPages(p);
    const auto selected = [&]() -> std::optional<AssignmentQuestionRow> {
        if (!state.questionNumber)
            return std::nullopt;
        if (state.assignmentReference)
            return ReferenceQuestionRow{*state.assignmentReference, *state.questionNumber};
        if (state.studentID)
            return StudentQuestionRow{*state.studentID, *state.questionNumber};
        return std::nullopt;
    }();

    list_->clear();
    QTreeWidgetItem* current = nullptr;
    QFont sectionFont = list_->font();
    sectionFont.setWeight(QFont::DemiBold);
    const auto addEntry = [&](QTreeWidgetItem* parent, const AssignmentQuestionEntry& entry, bool draggable) {
        auto* item = new QTreeWidgetItem(parent);
        item->setText(0, entry.question.displayLabel());
        if (entry.status) {
            item->setIcon(1, dot(*entry.status));
            item->setText(1, defaultLabel(*entry.status));
        }
        item->setData(0, LinkStepQuestionList::rowRole, rowValue(entry.row));
        item->setData(0, LinkStepQuestionList::draggableRole, draggable);
        item->setFlags(draggable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                                 : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (draggable)
            item->setToolTip(0, tr("Sleep naar de juiste plek op de pagina"));
        if (selected && *selected == entry.row)
            current = item;
    };
    const auto addHeading = [&](const QString& text, const QString& trailing, bool allLinked) {
        auto* heading = new QTreeWidgetItem(list_);
        heading->setText(0, text);
        heading->setFont(0, sectionFont);
        heading->setFlags(Qt::ItemIsEnabled);
        if (allLinked) {
            heading->setIcon(1, dot(LinkStatus::linked));
            heading->setText(1, tr("Alle opgaven gekoppeld"));
        } else if (!trailing.isEmpty()) {
            heading->setText(1, trailing);
        } else {
            heading->setFirstColumnSpanned(true);
        }
        heading->setExpanded(true);
        return heading;
    };
    for (const ReferenceQuestionGroup& group :
         LinkStepLists::referenceGroups(p, state, search, state.linkingIssuesOnly)) {
        QTreeWidgetItem* heading = addHeading(inputKindTitle(group.kind), {}, group.allLinked);
        if (group.count == 0) {
            auto* import = new QTreeWidgetItem(heading);
            import->setText(0, group.kind == InputKind::solution ? tr("Importeer correctiemodel")
                                                                 : tr("Importeer toetsopgaven"));
            import->setFlags(Qt::ItemIsEnabled);
        }
        for (const AssignmentQuestionEntry& entry : group.rows)
            addEntry(heading, entry, group.count > 0);
        heading->setExpanded(true);
    }
    for (const AssignmentQuestionSection& section :
         LinkStepLists::sections(p, state, search, state.linkingIssuesOnly, pages)) {
        const bool missing = section.person.assignmentDisposition() == StudentAssignmentStatus::missing;
        QTreeWidgetItem* heading =
            addHeading(section.person.name, missing ? tr("Toets ontbreekt") : QString(), section.allLinked);
        heading->setData(0, LinkStepQuestionList::studentRole, section.person.id.toString());
        for (const AssignmentQuestionEntry& entry : section.rows)
            addEntry(heading, entry, !section.pages.isEmpty());
        heading->setExpanded(true);
    }
    if (current) {
        list_->setCurrentItem(current);
        list_->scrollToItem(current);
    } else {
        list_->clearSelection();
    }
}

void LinkStepPane::rebuildScan()
{
    const Project& p = project();
    const WindowState& state = state_();
    const Student* owner = WindowLookups::owner(p, state.scanPage);
    if (!owner)
        owner = studentByID(p, state.studentID);
    ScanCanvas canvas;
    canvas.pages = owner ? studentPages(p, *owner) : QList<PageRef>();
    for (const ScanFile& scan : p.scans)
        if (std::any_of(canvas.pages.cbegin(), canvas.pages.cend(), [&](const PageRef& r) { return r.scanID == scan.id; }))
            canvas.sources.insert(scan.id, scan.data());
    canvas.pageSizeCache = pageSizes_.get();
    canvas.index = state.scanPage && canvas.pages.contains(*state.scanPage)
                       ? *state.scanPage
                       : (canvas.pages.isEmpty() ? PageRef{} : canvas.pages.first());
    canvas.navigationID = state.scanNavigationID;
    canvas.guideInk = accentInk(WorkStep::linking);
    canvas.invertsPDFColors = WindowLookups::invertsPDFColors(state);
    canvas.activeQuestion = state.questionNumber;
    shownRange_.reset();
    if (owner && state.questionNumber) {
        const StudentQuestionPlacement placement = studentQuestionPlacement(p, *owner, canvas.pages);
        shownRange_ = placement.linkedRange(*state.questionNumber);
        if (!shownRange_)
            shownRange_ = placement.proposedRange(*state.questionNumber);
    }
    canvas.questionRange = shownRange_;
    for (const PageRef& page : canvas.pages)
        if (const auto analysis = p.ocr.constFind(page); analysis != p.ocr.constEnd() && analysis->boxes) {
            QList<QRectF> boxes;
            for (const PDFTextBox& box : *analysis->boxes)
                boxes.append(box.bounds);
            canvas.knownOCR.insert(page, boxes);
        }
    canvas.assignmentDrop = ScanCanvasDrop{
        [this](const AssignmentDragItem& item) { return AssignmentLinkDrag::belongsTo(item, project()); },
        [this](const AssignmentDragItem& item, PageRef page, QPointF point) { return drop(item, page, point); }};
    canvas.callbacks.onEditQuestionFragment = [this](const QuestionFragmentEdit& edit) { editFrame(edit); };
    canvas.callbacks.onPlaceQuestion = [this](const AssignmentDropPlacement<int>& placed) {
        if (!shownOwner_ || !shownQuestion_ || placed.start < 0 || placed.start >= shownPages_.size())
            return;
        QMap<PageRef, QRectF> fragments;
        QList<PageRef> ordered;
        for (const int index : placed.orderedPages) {
            if (index < 0 || index >= shownPages_.size() || !placed.fragments.contains(index))
                return;
            fragments.insert(shownPages_[index], placed.fragments.value(index));
            ordered.append(shownPages_[index]);
        }
        applyScanAssignment(AssignmentDragItem::studentQuestion(*shownOwner_, *shownQuestion_),
                            AssignmentDropPlacement<PageRef>(shownPages_[placed.start], fragments, ordered));
    };
    canvas.callbacks.onVisiblePageChanged = [](PageRef) {};
    shownPages_ = canvas.pages;
    shownOwner_ = owner ? std::optional<QUuid>(owner->id) : std::nullopt;
    shownQuestion_ = state.questionNumber;
    scanNavigation_ = state.scanNavigationID;
    scan_->update(canvas);
}

void LinkStepPane::rebuildReference()
{
    const Project& p = project();
    const WindowState& state = state_();
    const InputKind kind = state.assignmentReference.value_or(
        state.referenceTab == ReferenceTab::solution && p.solution ? InputKind::solution : InputKind::exercise);
    const QByteArray data = (kind == InputKind::solution ? p.solution : p.exercise).value_or(QByteArray());
    reference_->setVisible(!data.isEmpty());
    if (data.isEmpty())
        return;
    if (shownReferenceKind_ != kind || (!shownReference_.isSharedWith(data) && shownReference_ != data)) {
        shownReference_ = data;
        shownReferenceKind_ = kind;
        reference_->setDocument(data);
        reference_->goToPage(WindowLookups::preferredReferencePage(p, state, kind));
        AssignmentDropConfiguration<int> drop;
        drop.session = session_.get();
        drop.guideInk = accentInk(WorkStep::linking);
        drop.belongs = [this](const AssignmentDragItem& item) { return AssignmentLinkDrag::belongsTo(item, project()); };
        drop.region = [this, kind](const AssignmentDragItem& item, const int&, QPointF at,
                                   const QList<QRectF>& boxes) -> std::optional<QRectF> {
            if (item.kind != AssignmentDragItem::Kind::referenceQuestion || item.referenceKind != kind ||
                state_().workStep != WorkStep::linking)
                return std::nullopt;
            return AssignmentDropGeometry::region(at, boxes, AssignmentDropKind::question);
        };
        drop.apply = [this, kind](const AssignmentDragItem& item, const AssignmentDropPlacement<int>& placed) {
            const auto q = std::find_if(project().questions.cbegin(), project().questions.cend(),
                                        [&](const Question& x) { return x.number == item.number; });
            if (q == project().questions.cend() || item.referenceKind != kind)
                return false;
            QList<ReferenceFragment> parts;
            for (const int page : placed.orderedPages)
                if (placed.fragments.contains(page))
                    parts.append(ReferenceFragment{page, placed.fragments.value(page)});
            return setReferenceLink(placed.start, q->id, kind, parts, GradingSoundCue::markPlaced);
        };
        reference_->configureAssignmentDrop(drop, data);
    }
    reference_->setGuideInk(accentInk(WorkStep::linking));
    reference_->setInvertsPDFColors(WindowLookups::invertsPDFColors(state));
    std::optional<ReferenceQuestionGuide> guide;
    if (const Question* q = WindowLookups::question(p, state))
        if (const auto placement = WindowLookups::referencePlacement(p, state, *q, kind, reference_->pageCount())) {
            guide = ReferenceQuestionGuide{};
            guide->number = q->number;
            guide->parts = placement->parts;
            guide->proposed = placement->proposed;
        }
    reference_->updateGuide(guide);
}

void LinkStepPane::rebuildHeader()
{
    const Project& p = project();
    const WindowState& state = state_();
    const Student* owner = shownOwner_ ? studentByID(p, shownOwner_) : nullptr;
    if (state.assignmentReference)
        title_->setText(inputKindTitle(*state.assignmentReference));
    else
        title_->setText(owner ? owner->name : tr("Geen leerling"));
    const Question* q = WindowLookups::question(p, state);
    subtitle_->setText(q ? q->displayLabel() : QString());
    subtitle_->setVisible(q != nullptr);

    QMenu* menu = actions_->menu();
    menu->clear();
    std::optional<LinkStatus> status;
    if (owner && q && !state.assignmentReference)
        for (const auto& section : LinkStepLists::sections(p, state, SidebarSearch(QString()), false, shownPages_))
            if (section.person.id == owner->id)
                for (const auto& entry : section.rows)
                    if (entry.question.number == q->number)
                        status = entry.status;
    const QString breakTitle = status == LinkStatus::proposed       ? tr("Verwerp voorstel")
                               : status == LinkStatus::notAttempted ? tr("Wis markering ‘Niet gemaakt’")
                                                                    : tr("Verbreek opgavekoppeling");
    QAction* breaking = menu->addAction(breakTitle);
    breaking->setShortcut(QKeySequence(QStringLiteral("C")));
    breaking->setEnabled(status == LinkStatus::linked || status == LinkStatus::proposed);
    if (!breaking->isEnabled())
        breaking->setToolTip(tr("Er is geen koppeling om te verbreken."));
    connect(breaking, &QAction::triggered, this, [this, owner = owner ? owner->id : QUuid(), number = q ? q->number : QString()] {
        const Project& current = project();
        const Student* s = studentByID(current, owner);
        if (!s)
            return;
        Project changed = current;
        const QSet<PageRef> pages(s->pages.cbegin(), s->pages.cend());
        if (!AssignmentLinkRemoval::removeQuestions(pages, changed, number))
            return;
        if (callbacks_.write)
            callbacks_.write(changed, tr("Verbreek opgavekoppeling"));
        if (callbacks_.play)
            callbacks_.play(GradingSoundCue::markRemoved);
    });
    QAction* accept = menu->addAction(tr("Neem voorstel over"));
    accept->setShortcut(QKeySequence(Qt::Key_Return));
    bool proposal = status == LinkStatus::proposed;
    if (state.assignmentReference && q) {
        const InputKind kind = *state.assignmentReference;
        const auto placement = WindowLookups::referencePlacement(
            p, state, *q, kind, state.referencePageCounts->pageCount(kind == InputKind::solution ? p.solution : p.exercise));
        proposal = placement && placement->proposed;
    }
    accept->setEnabled(proposal);
    accept->setToolTip(proposal ? tr("Druk op Enter om het voorstel over te nemen")
                                : tr("Er is geen voorstel om te bevestigen."));
    connect(accept, &QAction::triggered, this, [this] { acceptProposal(); });
    const bool canFit = !shownPages_.isEmpty();
    for (const auto& [text, mode] : {std::pair{tr("Passend maken"), PDFPageFitRequest::Mode::width},
                                     std::pair{tr("Toon hele pagina"), PDFPageFitRequest::Mode::page}}) {
        QAction* fit = menu->addAction(text);
        fit->setEnabled(canFit);
        if (!canFit)
            fit->setToolTip(tr("Selecteer eerst een pagina."));
        connect(fit, &QAction::triggered, this, [this, m = mode] {
            if (!shownPages_.isEmpty())
                scan_->fitPaper(shownPages_.first(), m);
        });
    }
    actions_->setEnabled(canFit || breaking->isEnabled() || accept->isEnabled());
}

bool LinkStepPane::drop(const AssignmentDragItem& item, const PageRef& page, QPointF point)
{
    const Project& p = project();
    QList<QRectF> boxes;
    if (const auto analysis = p.ocr.constFind(page); analysis != p.ocr.constEnd() && analysis->boxes)
        for (const PDFTextBox& box : *analysis->boxes)
            boxes.append(box.bounds);
    const auto rect = ScanAssignment::region(p, state_(), item, page, point, boxes);
    if (!rect)
        return false;
    return applyScanAssignment(item, AssignmentDropPlacement<PageRef>(page, {{page, *rect}}));
}

bool LinkStepPane::applyScanAssignment(const AssignmentDragItem& item, const AssignmentDropPlacement<PageRef>& placement)
{
    const bool running = callbacks_.recognitionRunning && callbacks_.recognitionRunning();
    const auto applied = ScanAssignment::apply(project(), state_(), item, placement, running);
    if (!applied)
        return false;
    const QString name = item.kind == AssignmentDragItem::Kind::student ? tr("Leerling toewijzen") : tr("Opgave koppelen");
    if (callbacks_.write)
        callbacks_.write(applied->project, name);
    if (callbacks_.update)
        callbacks_.update([&](WindowState& s) {
            s.studentID = applied->studentID;
            if (applied->questionNumber)
                s.questionNumber = applied->questionNumber;
            if (applied->scanPage) {
                s.scanPage = applied->scanPage;
                s.selectedScanPages = {*applied->scanPage};
                s.scanRangeAnchor = applied->scanPage;
                s.restoredScanPage.reset();
                s.visibleScanPage.reset();
                s.scanNavigationID = QUuid::createUuid();
            }
        });
    if (applied->questionNumber && callbacks_.play)
        callbacks_.play(GradingSoundCue::markPlaced);
    refresh();
    return true;
}

void LinkStepPane::editFrame(const QuestionFragmentEdit& edit)
{
    const WindowState& state = state_();
    const Project& p = project();
    // A callback of an earlier rendering, or of another selection, changes nothing.
    if (state.scanNavigationID != scanNavigation_ || !shownQuestion_ || state.questionNumber != shownQuestion_ ||
        !shownOwner_ || !shownRange_)
        return;
    const Student* live = WindowLookups::owner(p, state.scanPage);
    if (!live)
        live = studentByID(p, state.studentID);
    if (!live || live->id != *shownOwner_)
        return;
    const auto result = ScanAssignment::editQuestionFrame(
        p, ScanAssignment::FrameEditContext{shownPages_, *shownQuestion_, *shownOwner_, *shownRange_}, edit);
    if (!result)
        return;
    if (callbacks_.write)
        callbacks_.write(result->project, tr("Opgavekader wijzigen"));
    if (callbacks_.play && result->sound != ScanAssignment::FrameEditResult::Sound::none)
        callbacks_.play(result->sound == ScanAssignment::FrameEditResult::Sound::placed ? GradingSoundCue::markPlaced
                                                                                        : GradingSoundCue::markRemoved);
}

QMenu* LinkStepPane::sectionMenu(const QUuid& studentID)
{
    if (!sectionMenu_)
        sectionMenu_ = new QMenu(this);
    sectionMenu_->clear();
    QAction* item = sectionMenu_->addAction(tr("Koppelingen verbreken"));
    const bool running = callbacks_.recognitionRunning && callbacks_.recognitionRunning();
    const Student* student = studentByID(project(), studentID);
    const bool links = student && LinkStepLists::hasStudentQuestionLinks(
                                      project(), *student, QSet<PageRef>(student->pages.cbegin(), student->pages.cend()));
    item->setEnabled(!running && links);
    if (running)
        item->setToolTip(tr("Wacht tot de herkenning klaar is."));
    else if (!links)
        item->setToolTip(tr("Er is geen koppeling om te verbreken."));
    sectionMenu_->setToolTipsVisible(true);
    connect(item, &QAction::triggered, this, [this, studentID] { breakStudentQuestionLinks(studentID); });
    return sectionMenu_;
}

bool LinkStepPane::breakStudentQuestionLinks(const QUuid& studentID)
{
    const auto allowed = [&]() -> std::optional<QSet<PageRef>> {
        if (state_().workStep != WorkStep::linking || (callbacks_.recognitionRunning && callbacks_.recognitionRunning()))
            return std::nullopt;
        const Student* student = studentByID(project(), studentID);
        if (!student)
            return std::nullopt;
        const QSet<PageRef> pages(student->pages.cbegin(), student->pages.cend());
        if (!LinkStepLists::hasStudentQuestionLinks(project(), *student, pages))
            return std::nullopt;
        return pages;
    };
    const auto before = allowed();
    if (!before)
        return false;
    if (callbacks_.confirmLinkRemoval &&
        !callbacks_.confirmLinkRemoval(
            tr("De opgavekaders, voorstellen en markeringen ‘Niet gemaakt’ van deze leerling worden gewist.")))
        return false;
    // The project may have changed while the confirmation was open.
    const auto after = allowed();
    if (!after || *after != *before)
        return false;
    const auto changed = LinkStepLists::breakingStudentQuestionLinks(project(), studentID);
    if (!changed)
        return false;
    if (callbacks_.write)
        callbacks_.write(*changed, tr("Koppelingen verbreken"));
    return true;
}

bool LinkStepPane::acceptProposal()
{
    const Project& p = project();
    const WindowState& state = state_();
    const Question* q = WindowLookups::question(p, state);
    if (state.workStep != WorkStep::linking || !q)
        return false;
    if (state.assignmentReference) {
        const InputKind kind = *state.assignmentReference;
        const qint64 count = state.referencePageCounts->pageCount(kind == InputKind::solution ? p.solution : p.exercise);
        const auto placement = WindowLookups::referencePlacement(p, state, *q, kind, count);
        if (!placement || !placement->proposed || placement->parts.isEmpty())
            return false;
        return setReferenceLink(placement->parts.first().page, q->id, kind, placement->parts, GradingSoundCue::markPlaced);
    }
    if (!shownOwner_ || shownQuestion_ != q->number || !shownRange_ || !shownRange_->proposed ||
        shownRange_->parts.isEmpty())
        return false;
    Project changed = p;
    try {
        ProjectFramePlacement::setStudentParts(shownRange_->parts, *shownOwner_, q->number,
                                               shownRange_->parts.first().page, changed);
    } catch (const std::exception&) {
        return false;
    }
    if (callbacks_.write)
        callbacks_.write(changed, tr("Neem voorstel over"));
    if (callbacks_.play)
        callbacks_.play(GradingSoundCue::markPlaced);
    return true;
}

bool LinkStepPane::setReferenceLink(qint64 page, const QUuid& questionID, InputKind kind,
                                    const QList<ReferenceFragment>& parts, GradingSoundCue sound)
{
    const Project& p = project();
    const auto q = std::find_if(p.questions.cbegin(), p.questions.cend(), [&](const Question& x) { return x.id == questionID; });
    if (q == p.questions.cend() || parts.isEmpty() || parts.first().page != page)
        return false;
    QList<ReferenceFragment> clipped;
    for (const ReferenceFragment& part : parts)
        if (const auto kept = part.clippedToPage())
            clipped.append(*kept);
    if (clipped.isEmpty() || clipped.first().page != page)
        return false;
    Project changed = p;
    try {
        ProjectFramePlacement::setReferenceParts(clipped, q->number, kind, changed);
    } catch (const std::exception&) {
        return false;
    }
    if (callbacks_.write)
        callbacks_.write(changed, tr("Opgavekader plaatsen"));
    if (callbacks_.play)
        callbacks_.play(sound);
    return true;
}

void LinkStepPane::select(const AssignmentQuestionRow& row)
{
    if (!callbacks_.update)
        return;
    if (const auto* r = std::get_if<ReferenceQuestionRow>(&row)) {
        callbacks_.update([&](WindowState& s) {
            s.assignmentReference = r->kind;
            s.questionNumber = r->questionNumber;
            s.referenceLinkNavigationID = QUuid::createUuid();
        });
        refresh();
        return;
    }
    const auto& s = std::get<StudentQuestionRow>(row);
    const Project& p = project();
    const Student* student = studentByID(p, s.studentID);
    if (!student)
        return;
    const QList<PageRef> pages = studentPages(p, *student);
    const StudentQuestionPlacement placement = studentQuestionPlacement(p, *student, pages);
    auto range = placement.linkedRange(s.questionNumber);
    if (!range)
        range = placement.proposedRange(s.questionNumber);
    std::optional<PageRef> page;
    bool navigate = true;
    const WindowState& state = state_();
    if (range && !range->parts.isEmpty())
        page = range->parts.first().page;
    else if (!state.assignmentReference && state.scanPage && pages.contains(*state.scanPage)) {
        page = state.scanPage;
        navigate = false;
    } else if (!pages.isEmpty())
        page = pages.first();
    callbacks_.update([&](WindowState& w) {
        w.assignmentReference.reset();
        w.studentID = s.studentID;
        w.questionNumber = s.questionNumber;
        w.selectedScanPages = page ? QSet<PageRef>{*page} : QSet<PageRef>();
        w.scanRangeAnchor = page;
        if (navigate) {
            w.scanPage = page;
            w.scanNavigationID = QUuid::createUuid();
        }
    });
    refresh();
}

} // namespace zv
