/*
 * Builds the scrolling screen of a blocked step from the texts, counts and requirements that
 * WorkspaceBlocked derives from the goal and the readiness. The view's constructor makes the whole
 * tree once: a heading, one of three panel forms chosen by goal, and the optional button. The
 * readiness is not kept, so other readiness needs a new view. After that, resizeEvent lets arrange
 * turn the two panels of the linking and grading goals between a row and a column. Quiet texts,
 * symbols and panel fills follow the palette, while the accent stays as it was passed in.
 */
#include "Zervikon/Chrome/WorkspaceBlockedView.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Model/CollegeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {

QColor secondary(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

// Plain text format keeps a title with markup characters from being read as rich text. The scale
// works on the label's own point size, so 1.6 on a 10-point font gives 16; a font set in pixels
// has no point size to scale.
QLabel* label(const QString& text, QWidget* parent, qreal scale = 1, QFont::Weight weight = QFont::Normal)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setWeight(weight);
    l->setFont(f);
    return l;
}

// Text in the quiet colour of the palette it has now, so it follows an appearance change.
class SecondaryLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Paints the text itself instead of calling QLabel, because the quiet colour is derived from
    // the palette at each paint; a colour stored once would stay behind after a switch between
    // light and dark. Size hints still come from QLabel, so font, wrapping and alignment must be
    // set on the label as usual.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(secondary(palette()));
        p.setFont(font());
        p.drawText(contentsRect(), int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0), text());
    }
};

QLabel* secondaryLabel(const QString& text, QWidget* parent, qreal scale = 1)
{
    auto* l = new SecondaryLabel(text, parent);
    // drawText never interprets markup, so the plain format keeps QLabel's own measuring in step
    // with what is painted.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    l->setFont(f);
    return l;
}

// A symbol in a fixed colour, or (no colour) in the palette's text colour or its quiet form,
// drawn again when the palette changes.
class SymbolLabel final : public QLabel {
public:
    // fixed draws with the given colour and sits out palette changes; text and secondary ignore
    // the given colour and read the palette.
    enum class Ink { fixed, text, secondary };
    SymbolLabel(const QString& symbol, Ink ink, const QColor& color, int size, QWidget* parent)
        : QLabel(parent), symbol_(symbol), ink_(ink), color_(color), size_(size)
    {
        setFixedSize(size, size);
        draw();
    }

protected:
    void changeEvent(QEvent* e) override
    {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::PaletteChange && ink_ != Ink::fixed)
            draw();
    }

private:
    // The colour is baked into the pixmap, which is why a palette change needs a new drawing and
    // not just a repaint.
    void draw()
    {
        const QColor c = ink_ == Ink::fixed  ? color_
                         : ink_ == Ink::text ? palette().color(QPalette::WindowText)
                                             : secondary(palette());
        setPixmap(Symbols::pixmap(symbol_, size_, c, devicePixelRatioF()));
    }
    QString symbol_;
    Ink ink_;
    QColor color_;
    int size_;
};

// A rounded panel with a quiet fill and a hairline border.
class BlockedPanel final : public QWidget {
public:
    explicit BlockedPanel(QWidget* parent) : QWidget(parent)
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(15, 15, 15, 15);
        l->setSpacing(9);
    }
    // The cast holds because the constructor installs a QVBoxLayout; giving the panel another kind
    // of layout would break it.
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen 1 wide straddles its path, so the half-pixel inset keeps the whole hairline inside
        // the widget: on a panel 200 wide the path runs from 0.5 to 199.5 and the line covers 0 to
        // 200.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        const bool dark = isDarkAppearance(palette());
        // Both fills are translucent white: about 6 percent (16 of 255) on a dark background,
        // about 67 percent (170 of 255) on a light one.
        p.fillPath(path, dark ? QColor(255, 255, 255, 16) : QColor(255, 255, 255, 170));
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.1f);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }
};

QWidget* headerRow(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(new SymbolLabel(symbol, SymbolLabel::Ink::text, {}, 16, row));
    l->addWidget(label(title, row, 1.05, QFont::DemiBold));
    return row;
}

QWidget* requirementRow(const WorkspaceBlocked::Requirement& r, const QColor& accent, QWidget* parent)
{
    auto* row = new QWidget(parent);
    // Puts title and status into one name, since the symbol shows only by its look whether the
    // requirement is met.
    row->setAccessibleName(r.title + QStringLiteral(", ") + r.status());
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(9);
    // A met requirement gets the accent; for an unmet one the accent is passed too, but
    // Ink::secondary ignores it.
    l->addWidget(new SymbolLabel(r.met ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dashed"),
                                 r.met ? SymbolLabel::Ink::fixed : SymbolLabel::Ink::secondary, accent, 16, row));
    l->addWidget(label(r.title, row));
    // The stretch pushes the status to the right edge and can shrink to nothing; the fixed spacing
    // after it remains, so a narrow panel still keeps title and status apart.
    l->addStretch(1);
    l->addSpacing(6);
    auto* status = secondaryLabel(r.status(), row, 0.85);
    l->addWidget(status);
    return row;
}

BlockedPanel* progressPanel(const WorkspaceBlocked::ProgressPanel& p, const QColor& accent, QWidget* parent)
{
    auto* panel = new BlockedPanel(parent);
    panel->setAccessibleName(p.title + QStringLiteral(": ") + p.count());
    panel->column()->addWidget(headerRow(p.title, p.symbol, panel));
    auto* count = label(p.count(), panel, 1.35, QFont::DemiBold);
    panel->column()->addWidget(count);
    if (p.showsBar) {
        auto* bar = new QProgressBar(panel);
        // Needs a total above 0 whenever showsBar is set: Qt shows the range 0 to 0 as a busy
        // indicator.
        bar->setRange(0, int(p.total));
        bar->setValue(int(p.completed));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        // The radius of 3 is half the fixed height of 6, which makes the ends round; change them
        // together. name() gives the colour without its alpha, so the filled part is opaque.
        bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;border-radius:3px;background:rgba(128,128,128,60);}"
                                          "QProgressBar::chunk{border-radius:3px;background:%1;}")
                               .arg(accent.name()));
        panel->column()->addWidget(bar);
    }
    // Keeps the contents at the top when the panel beside it is taller.
    panel->column()->addStretch(1);
    return panel;
}

} // namespace

// ---- WorkspaceStageHeading

class WorkspaceStageHeading::Badge final : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) { setFixedSize(62, 62); }
    QString symbol;
    QColor accent;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 19, 19);
        QColor fill = accent;
        fill.setAlphaF(0.13f);
        p.fillPath(path, fill);
        // Centres the symbol: (62 - 27) / 2 = 17.5 on each side, so the offset must change with
        // either size.
        Symbols::draw(p, symbol, QRectF(17.5, 17.5, 27, 27), accent);
    }
};

WorkspaceStageHeading::WorkspaceStageHeading(const QString& title, const QString& subtitle, const QString& symbol,
                                             const QColor& accent, QWidget* parent)
    : QWidget(parent)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    badge_ = new Badge(this);
    // The labels start empty; the call to set at the end fills them, so first texts and later
    // changes take the same path. That call needs the badge and both labels to exist.
    title_ = label(QString(), this, 1.6, QFont::DemiBold);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    subtitle_ = secondaryLabel(QString(), this);
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    l->addWidget(badge_, 0, Qt::AlignHCenter);
    l->addWidget(title_);
    l->addWidget(subtitle_);
    setMaximumWidth(490);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    set(title, subtitle, symbol, accent);
}

void WorkspaceStageHeading::set(const QString& title, const QString& subtitle, const QString& symbol, const QColor& accent)
{
    badge_->symbol = symbol;
    badge_->accent = accent;
    // The badge has plain fields that trigger nothing, so it must be told to repaint; the labels
    // do that themselves in setText.
    badge_->update();
    title_->setText(title);
    title_->setAccessibleName(title);
    subtitle_->setText(subtitle);
}

// ---- WorkspaceBlockedView

WorkspaceBlockedView::WorkspaceBlockedView(BlockedGoal goal, const WorkspaceReadiness& readiness, const QColor& accent,
                                           std::function<void()> onContinue, WorkStep buttonStep, QWidget* parent)
    : QScrollArea(parent), goal_(goal)
{
    setObjectName(QStringLiteral("blocked-step"));
    setFrameShape(QFrame::NoFrame);
    // Lets the content fill the viewport; without it the stretches above and below would have no
    // room to share and the content would not be centred.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::Window);
    // Has no parent yet; setWidget at the end hands it to the scroll area.
    auto* outer = new QWidget;
    outer->setBackgroundRole(QPalette::Window);
    auto* centring = new QVBoxLayout(outer);
    centring->setContentsMargins(20, 28, 20, 28);
    centring->addStretch(1);
    content_ = new QWidget(outer);
    content_->setMaximumWidth(610);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    auto* headingRow = new QHBoxLayout;
    headingRow->addStretch(1);
    // The factor 100 against 1 on each side gives the heading nearly all the width until it
    // reaches its maximum of 490. In a column of 610 the remaining 120 is then split into 60 on
    // either side.
    headingRow->addWidget(new WorkspaceStageHeading(WorkspaceBlocked::title(goal), WorkspaceBlocked::explanation(goal),
                                                    WorkspaceBlocked::symbol(goal), accent, content_),
                          100);
    headingRow->addStretch(1);
    column->addLayout(headingRow);

    if (goal == BlockedGoal::linking || goal == BlockedGoal::grading) {
        const auto files = WorkspaceBlocked::filePanel(goal, readiness);
        auto* panel = new BlockedPanel(content_);
        auto* header = new QWidget(panel);
        auto* hl = new QHBoxLayout(header);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(headerRow(QStringLiteral("Benodigd voor deze toets"), QStringLiteral("folder"), header));
        hl->addStretch(1);
        auto* count = secondaryLabel(files.count(), header, 0.9);
        hl->addWidget(count);
        panel->column()->addWidget(header);
        for (const auto& row : files.rows)
            panel->column()->addWidget(requirementRow(row, accent, panel));
        // Both panels are kept as members only for these two goals, because arrange changes their
        // minimum widths.
        filePanel_ = panel;
        // Dereferenced without a test: relies on progressPanel having a result for linking and
        // grading, and likewise for analysis below.
        setPanel_ = progressPanel(*WorkspaceBlocked::progressPanel(goal, readiness), accent, content_);
        auto* holder = new QWidget(content_);
        panels_ = new QBoxLayout(QBoxLayout::LeftToRight, holder);
        panels_->setContentsMargins(0, 0, 0, 0);
        panels_->setSpacing(12);
        // The numbers are stretch factors here, not widths: at 610 wide, less the spacing of 12,
        // the 598 left is shared as about 329 and 269.
        panels_->addWidget(filePanel_, 245);
        panels_->addWidget(setPanel_, 200);
        column->addWidget(holder);
    } else if (goal == BlockedGoal::analysis) {
        auto* p = progressPanel(*WorkspaceBlocked::progressPanel(goal, readiness), accent, content_);
        p->setMaximumWidth(330);
        column->addWidget(p, 0, Qt::AlignHCenter);
    } else {
        auto* panel = new BlockedPanel(content_);
        panel->setMaximumWidth(380);
        panel->column()->addWidget(headerRow(QStringLiteral("Benodigd voor de bespreking"), QStringLiteral("doc.on.doc"), panel));
        for (const auto& row : WorkspaceBlocked::discussionRequirements(readiness))
            panel->column()->addWidget(requirementRow(row, accent, panel));
        column->addWidget(panel, 0, Qt::AlignHCenter);
    }

    // Without a callback button_ stays null, and continueButton returns null.
    if (onContinue) {
        button_ = new QPushButton(WorkspaceBlocked::continueTitle(goal, readiness), content_);
        button_->setObjectName(QStringLiteral("continue"));
        button_->setIcon(Symbols::icon(QStringLiteral("arrow.backward"), CollegeColors::activeControlInk()));
        button_->setMinimumHeight(34);
        // The qualifier is needed because the parameter named accent hides the function. The
        // button takes the colour of buttonStep, which may differ from the accent of the panels.
        const QColor tint = zv::accent(buttonStep);
        button_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:9px;"
                                              "padding:6px 18px;font-weight:600;}QPushButton:pressed{background:%2;}")
                                   .arg(tint.name(), tint.darker(115).name()));
        // Captures a copy of the callback, since the parameter is gone by the time of a click.
        connect(button_, &QPushButton::clicked, this, [onContinue] { onContinue(); });
        column->addWidget(button_, 0, Qt::AlignHCenter);
    }
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(content_, 100);
    across->addStretch(1);
    centring->addLayout(across);
    centring->addStretch(1);
    // Comes last because QScrollArea expects the layout to be in place before the widget is handed
    // over.
    setWidget(outer);
}

bool WorkspaceBlockedView::panelsSideBySide() const { return panels_ && panels_->direction() == QBoxLayout::LeftToRight; }

void WorkspaceBlockedView::arrange()
{
    // The analysis and discussion goals have no pair of panels to arrange.
    if (!panels_)
        return;
    // The width the content can get: 40 is the two side margins of 20, and 610 is the content's
    // maximum. A viewport of 700 gives 610, one of 400 gives 360.
    const double available = std::min(610.0, double(viewport()->width() - 40));
    const bool row = available >= WorkspaceBlocked::sideBySideMinimumWidth;
    panels_->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The minimum widths apply only in a row. Kept in a column, they would stop the panels from
    // narrowing with a small window.
    filePanel_->setMinimumWidth(row ? 245 : 0);
    setPanel_->setMinimumWidth(row ? 200 : 0);
}

void WorkspaceBlockedView::resizeEvent(QResizeEvent* e)
{
    // Runs before the base class, so that it lays out the content with the new direction and
    // minimum widths.
    arrange();
    QScrollArea::resizeEvent(e);
}

} // namespace zv
