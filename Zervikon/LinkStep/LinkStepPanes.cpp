/*
 * Builds the screens that the link step shows around its scans: a painted placeholder with an
 * optional button, a pane that switches between that placeholder and a PDF, and a reference view
 * that stacks a solution pane above an exercise pane under a row of tabs. The caller pushes
 * content in through `present`, `showPlaceholder` and `showDocument`; clicks come back through
 * function members that are checked when the click arrives. The placeholder's painting and its
 * button position share one content rectangle, so they have to change together.
 */
#include "Zervikon/LinkStep/LinkStepPanes.h"

#include "Zervikon/Chrome/SplitDividerReset.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace zv {
namespace {

// Symbol size and text width in logical pixels. Both `contentRect` and `paintEvent` build on them,
// as they do on the gaps of 12 and 6 written out in each.
constexpr int placeholderSymbolSize = 44;
constexpr int placeholderTextWidth = 300;

// Title font at 1.35 times the base size, so 10 points become 13.5. Measuring and painting both
// call this, which keeps the reserved height equal to the drawn height.
QFont placeholderTitleFont(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 1.35);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

LinkStepPlaceholder::LinkStepPlaceholder(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    action_ = new QPushButton(this);
    action_->setVisible(false);
    // `perform_` is looked up at the click, so `setAction` can replace the action without
    // connecting again.
    connect(action_, &QPushButton::clicked, this, [this] {
        if (perform_)
            perform_();
    });
}

void LinkStepPlaceholder::present(const QString& symbol, const QString& title, const QString& description,
                                  bool clickable)
{
    // A symbol without a resource falls back to the plain document symbol, so the space reserved
    // for it is not left blank.
    symbol_ = Symbols::resourcePath(symbol).isEmpty() ? QStringLiteral("doc.text") : symbol;
    title_ = title;
    description_ = description;
    clickable_ = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // On a clickable screen the description holds the command, such as "Importeer toetsopgaven",
    // and the title only the situation, such as "Geen toets". Assistive technology is therefore
    // given the description there.
    setAccessibleName(clickable ? description : title);
    if (clickable)
        setToolTip(description);
    // A new description can wrap to another number of lines and shift the whole block, so the
    // button is placed again.
    placeAction();
    update();
}

// An empty title hides the button and gives up its space in `contentRect`. The visibility is set
// before `placeAction`, which does nothing for a hidden button.
void LinkStepPlaceholder::setAction(const QString& title, const QString& symbol, std::function<void()> action,
                                    const QColor& tint)
{
    perform_ = std::move(action);
    action_->setVisible(!title.isEmpty());
    action_->setText(title);
    action_->setIcon(symbol.isEmpty() ? QIcon() : Symbols::icon(symbol, CollegeColors::activeControlInk()));
    QPalette pal = action_->palette();
    pal.setColor(QPalette::Button, tint);
    pal.setColor(QPalette::ButtonText, CollegeColors::activeControlInk());
    action_->setPalette(pal);
    action_->adjustSize();
    placeAction();
}

// Disables the screen, and with it the button inside, and shows the reason as tooltip; without a
// reason it restores the tooltip that suits the screen. Call it after `present`, which stores the
// description and clickability used here and would replace the reason on a clickable screen.
void LinkStepPlaceholder::setUnavailable(const std::optional<QString>& reason)
{
    setEnabled(!reason);
    if (reason)
        setToolTip(*reason);
    else if (clickable_)
        setToolTip(description_);
    else
        setToolTip({});
}

// The centred block that holds symbol, title, description and button. With a title 22 high, a
// description 16 high and a button 24 high, the height is 44 + 12 + 22 + 6 + 16 + 14 + 24 = 138.
// In a screen of 500 by 400 the block then starts at x 100 and y 131.
QRectF LinkStepPlaceholder::contentRect() const
{
    const QFontMetricsF title(placeholderTitleFont(font()));
    const QFontMetricsF body(font());
    // The description is measured at the width and with the wrapping used for painting; the height
    // of 1000 only leaves room for the lines.
    const QRectF text = body.boundingRect(QRectF(0, 0, placeholderTextWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap,
                                          description_);
    const double height = placeholderSymbolSize + 12 + title.height() + 6 + text.height() +
                          (hasAction() ? 14 + action_->sizeHint().height() : 0);
    return QRectF((width() - placeholderTextWidth) / 2.0, (this->height() - height) / 2.0, placeholderTextWidth, height);
}

void LinkStepPlaceholder::resizeEvent(QResizeEvent*) { placeAction(); }

// Qt polishes a widget before it is first shown, and the style and font applied then can change
// the text height and the button's size hint.
void LinkStepPlaceholder::showEvent(QShowEvent*) { placeAction(); }

// Whether the action button is shown with the screen; true also while the screen itself is hidden.
bool LinkStepPlaceholder::hasAction() const { return !action_->isHidden(); }

void LinkStepPlaceholder::placeAction()
{
    if (!hasAction())
        return;
    const QRectF r = contentRect();
    const QSize size = action_->sizeHint();
    // The button sits on the bottom edge of the block. In the example of `contentRect` that edge
    // is at 269, so a button 24 high starts at 245, 14 below the description.
    action_->setGeometry(int(r.center().x() - size.width() / 2.0), int(r.bottom() - size.height()), size.width(),
                         size.height());
}

void LinkStepPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = isEnabled();
    const QColor secondary = palette().color(active ? QPalette::Active : QPalette::Disabled, QPalette::PlaceholderText);
    const QColor primary = palette().color(active ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    // The hover fill is drawn only when a click has a meaning and the screen is enabled; it
    // doubles in strength while pressed.
    if (clickable_ && underMouse() && active) {
        QColor hover = primary;
        hover.setAlphaF(isDown() ? 0.08 : 0.04);
        p.fillRect(rect(), hover);
    }
    const QRectF r = contentRect();
    double y = r.top();
    Symbols::draw(p, symbol_, QRectF(r.center().x() - placeholderSymbolSize / 2.0, y, placeholderSymbolSize,
                                     placeholderSymbolSize),
                  secondary);
    y += placeholderSymbolSize + 12;
    const QFont titleFont = placeholderTitleFont(font());
    const double titleHeight = QFontMetricsF(titleFont).height();
    p.setFont(titleFont);
    p.setPen(primary);
    // The title may use the full width of the screen and stays on one line, in keeping with the
    // single line height reserved for it.
    p.drawText(QRectF(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter, title_);
    y += titleHeight + 6;
    p.setFont(font());
    p.setPen(secondary);
    // This rectangle reaches down to the bottom of the block, behind the button. Top alignment
    // keeps the text in the part that was measured for it.
    p.drawText(QRectF(r.left(), y, r.width(), r.bottom() - y), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               description_);
}

// Starts on the placeholder, the first page added. `importFiles` is read at the click, so the
// owner may set it after construction.
LinkStepDocumentPane::LinkStepDocumentPane(InputKind kind, QWidget* parent)
    : QStackedWidget(parent), kind_(kind), placeholder_(new LinkStepPlaceholder(this)),
      view_(new ReferencePDFView(nullptr, nullptr, this))
{
    setObjectName(QStringLiteral("link-document-%1").arg(kind == InputKind::solution ? "solution" : "exercise"));
    addWidget(placeholder_);
    addWidget(view_);
    setMinimumHeight(165);
    QObject::connect(placeholder_, &QAbstractButton::clicked, this, [this] {
        if (importFiles)
            importFiles(kind_);
    });
}

LinkStepDocumentPane::~LinkStepDocumentPane()
{
    // The destructor body runs before the members and child widgets are destroyed, so the
    // coordinator and the view both still exist while the preview is taken down.
    PDFPreviewCoordinator::dismantle(*view_);
}

bool LinkStepDocumentPane::showsDocument() const
{
    return currentWidget() == static_cast<QWidget*>(view_);
}

void LinkStepDocumentPane::showPlaceholder(const std::optional<QString>& unavailableReason)
{
    if (kind_ == InputKind::solution)
        placeholder_->present(QStringLiteral("doc.badge.plus"), tr("Geen correctiemodel"), tr("Importeer correctiemodel"),
                              true);
    else
        placeholder_->present(QStringLiteral("doc.badge.plus"), tr("Geen toets"), tr("Importeer toetsopgaven"), true);
    // The reason follows `present`, which would otherwise put the import text back as tooltip.
    placeholder_->setUnavailable(unavailableReason);
    setCurrentWidget(placeholder_);
}

// The coordinator is made at the first document and kept from then on, also while the placeholder
// is shown. Its constructor does not receive the view, so `update` runs for the first document
// too.
void LinkStepDocumentPane::showDocument(const PDFPreviewInputs& inputs)
{
    setCurrentWidget(view_);
    if (!coordinator_)
        coordinator_ = std::make_unique<PDFPreviewCoordinator>(inputs);
    coordinator_->update(inputs, *view_);
}

LinkStepReferenceView::LinkStepReferenceView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("link-reference-view"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(int(WindowState::gradingHeaderHeight));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(52, 0, 10, 0);
    row->setSpacing(0);
    // The order of the tabs is their meaning: `present` reads 0 as the solution, 1 as the exercise
    // and 2 as both.
    tabs_ = new RoundedModePicker(tr("Referentie"), {{tr("Correctiemodel"), {}}, {tr("Toets"), {}}, {tr("Beide"), {}}},
                                  header);
    tabs_->setMaximumWidth(360);
    // Equal stretches on both sides centre the tabs in the space left of the actions button.
    row->addStretch(1);
    tabs_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(tabs_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(8);
    actions_ = new ScoreMenuButton({}, tr("Referentieacties"), QStringLiteral("ellipsis"),
                                   tr("Open eerst het correctiemodel of de toetsopgaven."), header);
    actions_->setObjectName(QStringLiteral("link-reference-actions"));
    row->addWidget(actions_, 0, Qt::AlignVCenter);
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
    split_ = new QSplitter(Qt::Vertical, this);
    // Neither pane can be dragged shut. Each is at least 165 high, so with both shown and a
    // divider of 1 the splitter needs 331.
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);
    solution_ = new LinkStepDocumentPane(InputKind::solution, split_);
    exercise_ = new LinkStepDocumentPane(InputKind::exercise, split_);
    split_->addWidget(solution_);
    split_->addWidget(exercise_);
    sizing_ = new WorkspaceSplitSizing(0.5, false, exercise_);
    column->addWidget(split_, 1);
    // The tabs only report a choice; the panes change when the owner calls `present` with the new
    // tab.
    connect(tabs_, &RoundedModePicker::picked, this, [this](int index) {
        if (picked)
            picked(index);
    });
    connect(tabs_, &RoundedModePicker::reselected, this, [this](int index) {
        if (reselected)
            reselected(index);
    });
}

// Brings the tabs, the actions menu and the visible panes in line with the owner's state. The tab
// is set only when it differs, so a refresh does not select the current one again.
void LinkStepReferenceView::present(int tab, bool anyPages, const QList<ActionMenuItem>& items, const QColor& tint)
{
    if (tabs_->selectedIndex() != tab)
        tabs_->setSelectedIndex(tab);
    tabs_->setSelectionTint(tint);
    actions_->setItems(items);
    actions_->setEnabled(anyPages);
    solution_->setVisible(tab == 0 || tab == 2);
    exercise_->setVisible(tab == 1 || tab == 2);
}

void LinkStepReferenceView::setSplitFraction(double fraction)
{
    // An unchanged fraction is not passed on, so repeated refreshes leave the divider alone.
    if (fraction != sizing_->fraction())
        sizing_->set(fraction, false);
}

double LinkStepReferenceView::splitFraction() const { return sizing_->fraction(); }

} // namespace zv
