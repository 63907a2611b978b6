/*
 * Keeps one copy of the last row and accent given to display, and lets everything else follow from
 * it. display pushes titles, icons, colours and enabled states into the child widgets and asks for
 * a repaint, while paintEvent and the click handlers read the stored copy later. The two callbacks
 * are looked up at the moment of a click, so they may be set or replaced at any time after
 * construction.
 */
#include "Zervikon/Workflow/SidebarRecognitionRow.h"

#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Model/CollegeColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace zv {

SidebarRecognitionRow::SidebarRecognitionRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("assign-recognition-row"));
    setFixedHeight(int(RecognitionControls::sidebarActionHeight));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    main_ = new QToolButton(this);
    main_->setObjectName(QStringLiteral("assign-recognize-names"));
    main_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    main_->setAutoRaise(true);
    main_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    main_->setFocusPolicy(Qt::TabFocus);
    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::VLine);
    divider_->setFrameShadow(QFrame::Plain);
    divider_->setFixedSize(1, 22);
    options_ = new QToolButton(this);
    options_->setObjectName(QStringLiteral("assign-recognition-options"));
    options_->setAutoRaise(true);
    options_->setAccessibleName(QStringLiteral("Herkenningsopties"));
    options_->setFixedSize(40, int(RecognitionControls::sidebarActionHeight));
    options_->setFocusPolicy(Qt::TabFocus);
    row->addWidget(main_, 1);
    row->addWidget(divider_, 0, Qt::AlignVCenter);
    row->addWidget(options_);

    // The handler checks the stored row again before it calls out, so recognition starts only when
    // the row is both available and interactive. Without a callback the click does nothing.
    connect(main_, &QToolButton::clicked, this, [this] {
        if (row_.available && row_.interactive && onRecognize)
            onRecognize();
    });
    // The options need only an interactive row, not an available one, so the menu can still open
    // while the main button is disabled.
    connect(options_, &QToolButton::clicked, this, [this] {
        if (row_.interactive && onOptions)
            onOptions(options_);
    });
    // Gives the widget a complete look before the first real call. It must come last, because
    // display uses both buttons and the divider.
    display(row_, QColor(Qt::gray));
}

void SidebarRecognitionRow::display(const RecognitionControls::Row& row, const QColor& accent)
{
    row_ = row;
    accent_ = accent;
    const QColor ink = row.available ? CollegeColors::activeControlInk() : palette().color(QPalette::WindowText);
    main_->setText(row.title);
    main_->setAccessibleName(row.title);
    main_->setIcon(Symbols::icon(QStringLiteral("sparkles"), ink));
    main_->setEnabled(row.available);
    // A disabled button still shows why, on hover and to assistive technology.
    main_->setToolTip(row.reason.value_or(QString()));
    setDisabledReason(main_, row.reason);
    options_->setIcon(Symbols::icon(QStringLiteral("chevron.down"), ink));
    options_->setToolTip(QStringLiteral("Herkenningsopties"));
    // The label of a main button that cannot act is dimmed like any disabled control's.
    QColor dimmed = palette().color(QPalette::Disabled, QPalette::WindowText);
    // Where the palette has the same colour for disabled text as the ink in use, the disabled
    // label would look enabled, so the ink is faded to 45 % instead.
    if (dimmed == ink) {
        dimmed = ink;
        dimmed.setAlphaF(0.45f);
    }
    // HexArgb writes the alpha into the style sheet; a plain colour name would drop it and undo
    // the fading above.
    const QString style = QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                                         "font-weight: 600; padding: 0 8px; } QToolButton:disabled { color: %2; }")
                              .arg(ink.name(QColor::HexArgb), dimmed.name(QColor::HexArgb));
    main_->setStyleSheet(style);
    options_->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    // A plain QFrame line is drawn in the WindowText colour, so the divider is tinted through its
    // palette.
    QPalette lines = divider_->palette();
    QColor line = ink;
    line.setAlphaF(0.45);
    lines.setColor(QPalette::WindowText, line);
    divider_->setPalette(lines);
    // This switches the whole row, chevron included, on top of the main button's own state: Qt
    // keeps a child that was explicitly disabled disabled when its parent is enabled again.
    setEnabled(row.interactive);
    update();
}

void SidebarRecognitionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The row's tint opacity replaces any alpha the accent had. The fill lies under the buttons,
    // whose style sheets keep their backgrounds transparent so that it shows through.
    QColor fill = accent_;
    fill.setAlphaF(row_.tintOpacity);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(shape, fill);
}

} // namespace zv
