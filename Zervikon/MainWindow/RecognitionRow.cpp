/*
 * Builds a sidebar row of two flat buttons and a divider over one painted fill, and turns clicks
 * into calls on the window's controller. refresh() draws texts, icons and enabled states from the
 * controller's state and keeps the route and the fill in cloud_, tint_ and tintOpacity_.
 * paintEvent() and start() read those fields later, so a click follows the last refresh, not the
 * state at that moment.
 */
#include "Zervikon/MainWindow/RecognitionRow.h"

#include "Zervikon/Chrome/ActionMenuAnchor.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/MainWindow/ContentViewModel.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ProjectWindow/RecognitionControls.h"
#include "Zervikon/Settings/DisabledReason.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

namespace zv {

namespace {

// The button draws no border or background, so the fill that the row paints shows through it.
// Without a focus policy a click leaves the keyboard focus where it was.
QToolButton* recognitionRowButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px 10px; }"));
    return button;
}

} // namespace

RecognitionRow::RecognitionRow(ProjectWindowController& controller, ScanRecognitionScope scope, QWidget* parent)
    : QWidget(parent), controller_(controller), scope_(scope)
{
    setObjectName(QStringLiteral("recognition-row"));
    setFixedHeight(int(RecognitionControls::sidebarActionHeight));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* main = recognitionRowButton(this);
    main->setObjectName(QStringLiteral("recognition-start"));
    main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    main->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    main_ = main;
    // The stretch gives this button what the divider and the chevron leave: in a row 240 px wide
    // that is 240 - 1 - 40 = 199 px.
    row->addWidget(main_, 1);

    divider_ = new QWidget(this);
    divider_->setFixedSize(1, 22);
    row->addWidget(divider_, 0, Qt::AlignVCenter);

    auto* options = recognitionRowButton(this);
    options->setObjectName(QStringLiteral("recognition-options"));
    options->setFixedSize(40, int(RecognitionControls::sidebarActionHeight));
    // Replaces the shared style, whose 10 px on either side would leave the chevron 20 of its 40
    // px.
    options->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"));
    options->setAccessibleName(QStringLiteral("Herkenningsopties"));
    options_ = options;
    row->addWidget(options_);

    QPointer<RecognitionRow> self(this);
    connect(main_, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->start();
    });
    connect(options_, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->openMenu();
    });
    // Comes last because it writes to main_, options_ and divider_, which have no value before the
    // lines above.
    refresh();
}

void RecognitionRow::refresh()
{
    const WindowState& s = controller_.state();
    const bool runs = controller_.recognition().progress().has_value();
    // The cloud reason goes in as a function, so it is worked out only if row() asks for it.
    const RecognitionControls::Row r = RecognitionControls::row(
        controller_.project(), s.workStep, scope_, runs, [this] { return controller_.cloudLinkingUnavailableReason(); });
    cloud_ = r.cloud;
    tint_ = ContentViewPresentation::stepColor(s.workStep);
    tintOpacity_ = r.tintOpacity;
    const QColor ink = r.available ? QColor(Qt::white) : palette().color(QPalette::WindowText);

    main_->setText(r.title);
    main_->setIcon(Symbols::icon(QStringLiteral("sparkles"), ink));
    main_->setEnabled(r.available && r.interactive);
    setDisabledReason(main_, r.reason);
    options_->setIcon(Symbols::icon(QStringLiteral("chevron.down"), ink));
    // The chevron does not depend on r.available: with nothing to start, the menu still opens as
    // long as the row is interactive.
    options_->setEnabled(r.interactive);
    QFont font = main_->font();
    font.setWeight(QFont::Medium);
    main_->setFont(font);
    QPalette p = main_->palette();
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, ink);
    main_->setPalette(p);
    QColor line = ink;
    line.setAlphaF(0.35);
    // HexArgb keeps the alpha in the style text: white at 0.35 becomes #59ffffff, while the plain
    // name would give an opaque line.
    divider_->setStyleSheet(QStringLiteral("background: %1;").arg(line.name(QColor::HexArgb)));
    update();
}

void RecognitionRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint_;
    fill.setAlphaF(tintOpacity_);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, fill);
}

// The local route captures a guarded controller and a copy of the scope instead of this, so the
// callback still works if the row has been destroyed before it is called.
void RecognitionRow::start()
{
    if (cloud_) {
        controller_.previewCloudRecognition();
        return;
    }
    QPointer<ProjectWindowController> controller(&controller_);
    const ScanRecognitionScope scope = scope_;
    controller_.withQwenDownloadOffer([controller, scope] {
        if (controller)
            controller->recognizeScans({}, scope, false);
    });
}

void RecognitionRow::openMenu()
{
    ActionMenuAnchor::Location anchor;
    anchor.setView(options_);
    // Without a position for the chevron there is nothing to place the menu at, and the click does
    // nothing.
    const auto position = anchor.position();
    if (!position)
        return;
    controller_.openActionMenu({AssignmentActionMenu::Kind::recognition, {position->top, position->trailing}, {}});
}

} // namespace zv
