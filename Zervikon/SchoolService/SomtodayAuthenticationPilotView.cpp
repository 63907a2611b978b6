/*
 * Builds the panel for the end states and the content of the sign-in check window, and keeps that
 * content in step with its model. The view holds no state of its own beyond the web view it
 * currently shows: both model signals lead to render(), which reads the model afresh and picks one
 * of three stacked pages. The session's web view is only borrowed. render() places it in the
 * browser page during sign-in and lets go of it as soon as the model no longer offers it.
 */
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotView.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotModel.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zv {

namespace {

using Case = SomtodayAuthenticationPilotModel::State::Case;

// Scales the label's default size, so 1.45 turns 13 pt into 18.85 pt. This expects a font sized in
// points, since pointSizeF() is -1 for one sized in pixels.
QLabel* pilotLabel(const QString& text, qreal pointScale, bool bold, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Some texts come from the model, such as a refused origin. As plain text they appear
    // literally, whereas automatic detection could take them for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointScale);
    font.setBold(bold);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        QColor colour = palette.color(QPalette::WindowText);
        colour.setAlphaF(0.62);
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    return label;
}

// A plain horizontal line is drawn in the WindowText colour, which is why changing that palette
// role is enough to tint it.
QFrame* pilotDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.15);
    palette.setColor(QPalette::WindowText, colour);
    line->setPalette(palette);
    return line;
}

} // namespace

SomtodayEmptyStatePanel::SomtodayEmptyStatePanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    // The texts wrap within a centred column of a fixed width.
    auto* column = new QWidget(this);
    // Kept because set() has to adapt the column's height to each new text.
    column_ = column;
    column->setFixedWidth(460);
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    icon_ = new QLabel(column);
    icon_->setAlignment(Qt::AlignCenter);
    title_ = pilotLabel({}, 1.45, true, false, column);
    description_ = pilotLabel({}, 1.0, false, true, column);
    caption_ = pilotLabel({}, 0.85, false, true, column);
    for (QLabel* label : {title_, description_, caption_})
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption_->setObjectName(QStringLiteral("somtoday-panel-caption"));
    // The caption shows the refused origin of a blocked route, which can thus be selected and
    // copied.
    caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title_->setObjectName(QStringLiteral("somtoday-panel-title"));
    description_->setObjectName(QStringLiteral("somtoday-panel-description"));
    texts->addWidget(icon_);
    texts->addSpacing(4);
    texts->addWidget(title_);
    texts->addWidget(description_);
    texts->addSpacing(4);
    texts->addWidget(caption_);
    layout->addWidget(column, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void SomtodayEmptyStatePanel::set(const QString& symbol, const QString& title, const QString& description,
                                  const QString& caption)
{
    // Remembered because renderSymbol() also runs later, on a palette change, when no caller
    // passes the name again.
    symbol_ = symbol;
    title_->setText(title);
    description_->setText(description);
    caption_->setText(caption);
    // A hidden caption takes no room in the layout, so its visibility must be settled before the
    // height is computed below.
    caption_->setVisible(!caption.isEmpty());
    renderSymbol();
    // Wrapped texts need the height they take at the column's width.
    column_->setFixedHeight(column_->layout()->heightForWidth(column_->width()));
}

// The colour is baked into the pixmap, here half-transparent window text, so the picture has to be
// made again whenever the palette changes. An empty symbol clears the icon, as in the closed
// state.
void SomtodayEmptyStatePanel::renderSymbol()
{
    if (symbol_.isEmpty()) {
        icon_->clear();
        return;
    }
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(0.5);
    // The device pixel ratio is passed along so that the symbol can be drawn at the screen's real
    // resolution.
    icon_->setPixmap(Symbols::pixmap(symbol_, 44, colour, devicePixelRatioF()));
}

void SomtodayEmptyStatePanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        renderSymbol();
}

// The model is kept by reference and not owned, so it has to be alive whenever render() runs. An
// empty `onClose` is accepted, and the close button then does nothing.
SomtodayAuthenticationPilotView::SomtodayAuthenticationPilotView(SomtodayAuthenticationPilotModel& model,
                                                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(18, 18, 18, 18);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(pilotLabel(QStringLiteral("Somtoday-aanmelding controleren"), 1.45, true, false, header));
    headerLayout->addWidget(pilotLabel(
        QStringLiteral("Kies jouw KZW-school en meld je zelf aan via Microsoft. Deze proef stopt vóór de docentomgeving. "
                       "Er worden geen cijfers gelezen of ingevoerd."),
        1.0, false, true, header));
    headerLayout->addWidget(pilotLabel(
        QStringLiteral("De aanmeldsessie wordt alleen tijdelijk in dit venster bewaard en bij sluiten gewist."), 0.85,
        false, true, header));
    layout->addWidget(header);
    layout->addWidget(pilotDivider(this));

    auto* areaHost = new QWidget(this);
    area_ = new QStackedLayout(areaHost);
    checking_ = new QWidget(areaHost);
    {
        auto* l = new QVBoxLayout(checking_);
        l->addStretch();
        auto* bar = new QProgressBar(checking_);
        // An equal minimum and maximum of 0 make the bar a busy indicator without a percentage, as
        // the check reports no progress.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(180);
        bar->setFixedHeight(6);
        l->addWidget(bar, 0, Qt::AlignHCenter);
        auto* label = pilotLabel(QStringLiteral("Toegang controleren…"), 1.0, false, true, checking_);
        // The label is added with an alignment and so gets only its preferred width, at which a
        // wrapping text could break over several lines.
        label->setWordWrap(false);
        label->setAlignment(Qt::AlignHCenter);
        l->addSpacing(6);
        l->addWidget(label, 0, Qt::AlignHCenter);
        l->addStretch();
    }
    // Stays empty until render() adds a session's web view to its layout.
    browserHost_ = new QWidget(areaHost);
    auto* browserLayout = new QVBoxLayout(browserHost_);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    panel_ = new SomtodayEmptyStatePanel(areaHost);
    panel_->setObjectName(QStringLiteral("somtoday-state-panel"));
    area_->addWidget(checking_);
    area_->addWidget(browserHost_);
    area_->addWidget(panel_);
    // The state area is the stretching item here, so it takes the spare height between header and
    // footer.
    layout->addWidget(areaHost, 1);
    layout->addWidget(pilotDivider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    footer->addStretch();
    auto* closeButton = new QPushButton(QStringLiteral("Sluiten"), this);
    closeButton->setObjectName(QStringLiteral("somtoday-close"));
    closeButton->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(closeButton, &QPushButton::clicked, this, [onClose] {
        if (onClose)
            onClose();
    });
    footer->addWidget(closeButton);
    layout->addLayout(footer);

    // The view is the context object of both connections, so they end with it and no render()
    // reaches a destroyed view.
    connect(&model_, &SomtodayAuthenticationPilotModel::stateChanged, this, [this] { render(); });
    connect(&model_, &SomtodayAuthenticationPilotModel::browserChanged, this, [this] { render(); });
    // The signals report changes only, so the state the model already has must be drawn once here.
    render();
}

// May run any number of times for the same state, and the two signals may come in either order.
// For example, with view A shown and the session dropped, browserChanged removes A while the state
// is still signingIn, leaving the browser page empty. The following stateChanged then switches to
// the panel.
void SomtodayAuthenticationPilotView::render()
{
    const auto& state = model_.state();
    QWidget* webView = model_.browser() ? model_.browser()->webView() : nullptr;
    // Letting go of the old view comes before taking a new one, since shownWebView_ remembers a
    // single view. It is a plain pointer, so the change must be signalled before the session
    // deletes the view.
    if (shownWebView_ && shownWebView_ != webView) {
        // The session's view leaves the window at once; the session tears it down when it closes.
        shownWebView_->hide();
        // Without this the view would remain a child of browserHost_ and be deleted along with it,
        // although it belongs to the session.
        shownWebView_->setParent(nullptr);
        shownWebView_ = nullptr;
    }
    // A web view that exists in another state is not taken in. The last condition keeps a repeated
    // render() from adding the same view again.
    if (state.kind == Case::signingIn && webView && shownWebView_ != webView) {
        browserHost_->layout()->addWidget(webView);
        webView->show();
        shownWebView_ = webView;
    }
    // Each Case has a branch and there is no default, so a compiler with switch warnings points
    // here when a Case is added.
    switch (state.kind) {
    case Case::checking: area_->setCurrentWidget(checking_); break;
    case Case::signingIn: area_->setCurrentWidget(browserHost_); break;
    case Case::stopped:
        panel_->set(QStringLiteral("checkmark.shield"), QStringLiteral("Doorverwijzing naar Somtoday bereikt"),
                    QStringLiteral("De proef is gestopt vóór de docentomgeving. De herkenning van de resultatenpagina en "
                                   "het invoeren van cijfers zijn nog niet vrijgegeven."));
        area_->setCurrentWidget(panel_);
        break;
    case Case::blocked:
        // The text is the refused origin. It may be empty, and set() then hides the caption.
        panel_->set(QStringLiteral("hand.raised"), QStringLiteral("Andere aanmeldroute gevonden"),
                    QStringLiteral("Deze route is nog niet gecontroleerd. De proef is veilig gestopt."), state.text);
        area_->setCurrentWidget(panel_);
        break;
    case Case::unavailable:
        panel_->set(QStringLiteral("lock"), QStringLiteral("Somtoday niet beschikbaar"), state.text);
        area_->setCurrentWidget(panel_);
        break;
    case Case::closed:
        // Empties the panel so that the texts of an earlier end state don't linger while the
        // window closes.
        panel_->set({}, {}, {});
        area_->setCurrentWidget(panel_);
        break;
    }
}

} // namespace zv
