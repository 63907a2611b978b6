/*
 * Shows web documents in windows of their own, one per document, reused through a shared table.
 * Showing a document finds or makes its window and starts a load when the window was not visible.
 * The page then reports each state change, and the window answers by uncovering the web view or by
 * laying a loading or unavailable screen over it. The retry button loads again, and closing
 * cancels the load but keeps the window for the next showing.
 */
#include "Zervikon/Settings/ReleaseNotesWindow.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Settings/WebsiteDocumentView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zv {

namespace {

// The table does not own the windows. A QPointer turns null when its window is deleted, so a
// leftover entry reads as "no window" and show fills it again.
QHash<WebsiteDocument, QPointer<ReleaseNotesWindow>>& documentWindows()
{
    static QHash<WebsiteDocument, QPointer<ReleaseNotesWindow>> windows;
    return windows;
}

std::optional<WebsiteDocumentPage::Options>& pageOptions()
{
    static std::optional<WebsiteDocumentPage::Options> options;
    return options;
}

ReleaseNotesWindow::ViewFactory& viewFactory()
{
    static ReleaseNotesWindow::ViewFactory factory;
    return factory;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// An opaque screen over the web view while it shows nothing yet or nothing at all.
QWidget* coverScreen(QWidget* parent)
{
    auto* cover = new QWidget(parent);
    // Child widgets do not paint a background of their own by default; without this the web view
    // would show through the cover.
    cover->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(cover);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(10);
    // This stretch pairs with the one each caller adds after its last widget; together they centre
    // the content vertically.
    layout->addStretch(1);
    return cover;
}

} // namespace

// For a visible area of 1600 by 1001 at (0, 0) the size is 780 by 850, since 850.85 is cut down.
// The middle is (800, 500.5), so the corner lands at (410, 75.5) and is rounded to (410, 76).
QRect ReleaseNotesWindow::frameOn(const QRect& visible)
{
    const double width = std::floor(std::min(double(visible.width()), 780.0));
    const double height = std::floor(visible.height() * 0.85);
    const double midX = visible.x() + visible.width() / 2.0;
    const double midY = visible.y() + visible.height() / 2.0;
    return QRect(int(std::lround(midX - width / 2)), int(std::lround(midY - height / 2)), int(width), int(height));
}

void ReleaseNotesWindow::setViewFactoryForTesting(ViewFactory factory) { viewFactory() = std::move(factory); }

void ReleaseNotesWindow::setPageOptionsForTesting(std::optional<WebsiteDocumentPage::Options> options)
{
    pageOptions() = std::move(options);
}

void ReleaseNotesWindow::closeAllForTesting()
{
    // Deleting a window only nulls its pointer and leaves the hash itself alone, so the loop may
    // go on; the null entries are dropped afterwards.
    for (const QPointer<ReleaseNotesWindow>& window : documentWindows())
        delete window.data();
    documentWindows().clear();
}

// Unlike the index operator, value() adds no entry for a document that was never shown; the result
// is then null.
ReleaseNotesWindow* ReleaseNotesWindow::existing(WebsiteDocument document) { return documentWindows().value(document); }

void ReleaseNotesWindow::show(WebsiteDocument document)
{
    // Read before the window is made or activated, because activation would change the answer.
    // Without an active window of the app the primary screen is used.
    QWidget* key = QApplication::activeWindow();
    QScreen* screen = key ? key->screen() : QGuiApplication::primaryScreen();
    // Indexing adds a null entry for a new document, and the reference lets the new window be
    // stored straight into the table.
    QPointer<ReleaseNotesWindow>& slot = documentWindows()[document];
    if (!slot)
        slot = new ReleaseNotesWindow(document);
    ReleaseNotesWindow& window = *slot;
    // A window restored from minimised counts as visible below, so it keeps its frame and its
    // page.
    if (window.isMinimized())
        window.showNormal();
    if (!window.isVisible()) {
        // Shown anew: sized and centred on the current screen, and loaded from the site again.
        if (screen) {
            const QRect frame = frameOn(screen->availableGeometry());
            window.resize(frame.size());
            window.move(frame.topLeft());
        }
        window.page().load();
    }
    // The static show(WebsiteDocument) hides the inherited show(), so the base class has to be
    // named.
    window.QWidget::show();
    window.raise();
    window.activateWindow();
}

ReleaseNotesWindow::ReleaseNotesWindow(WebsiteDocument document) : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("website-document-") + WebsiteDocuments::rawValue(document));
    setWindowTitle(WebsiteDocuments::title(document));
    // The table relies on closing to hide the window, not to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(370, 300);
    resize(780, 640);

    // The order matters: the page is built on a reference to the view, and only then can the view
    // be attached to the page. An empty factory means the WebEngine view.
    view_ = viewFactory() ? viewFactory()(this) : makeWebEngineDocumentView(this);
    page_ = std::make_unique<WebsiteDocumentPage>(document, *view_, pageOptions().value_or(WebsiteDocumentPage::Options{}));
    view_->attach(*page_);

    stack_ = new QStackedLayout(this);
    // StackAll keeps the web view shown beneath the covers; the default mode would show one widget
    // at a time and hide the view during loading.
    stack_->setStackingMode(QStackedLayout::StackAll);
    stack_->addWidget(view_.get());

    loading_ = coverScreen(this);
    loading_->setObjectName(QStringLiteral("website-document-loading"));
    // The cast holds because coverScreen gives its widget a QVBoxLayout.
    auto* loadingLayout = static_cast<QVBoxLayout*>(loading_->layout());
    auto* spinner = new QProgressBar(loading_);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(plainLabel(QStringLiteral("Pagina laden…"), loading_));
    loadingLayout->addStretch(1);
    stack_->addWidget(loading_);

    unavailable_ = coverScreen(this);
    unavailable_->setObjectName(QStringLiteral("website-document-unavailable"));
    auto* unavailableLayout = static_cast<QVBoxLayout*>(unavailable_->layout());
    unavailableIcon_ = new QLabel(unavailable_);
    unavailableIcon_->setAlignment(Qt::AlignCenter);
    updateUnavailableIcon();
    unavailableLayout->addWidget(unavailableIcon_);
    QLabel* title = plainLabel(QStringLiteral("Pagina niet beschikbaar"), unavailable_);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    unavailableLayout->addWidget(title);
    auto* description = new SettingsSecondaryLabel(QStringLiteral("Controleer je internetverbinding en probeer opnieuw."), unavailable_);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    unavailableLayout->addWidget(description);
    auto* retry = new QPushButton(QStringLiteral("Opnieuw proberen"), unavailable_);
    retry->setObjectName(QStringLiteral("website-document-retry"));
    retry->setDefault(true);
    retry->setAutoDefault(true);
    connect(retry, &QPushButton::clicked, this, [this] { page_->load(); });
    unavailableLayout->addSpacing(6);
    unavailableLayout->addWidget(retry, 0, Qt::AlignHCenter);
    unavailableLayout->addStretch(1);
    stack_->addWidget(unavailable_);

    // The signal reports later changes only, so the current state is applied once by hand. Both
    // come last because showState uses the covers and the retry button.
    connect(page_.get(), &WebsiteDocumentPage::stateChanged, this, &ReleaseNotesWindow::showState);
    showState(page_->state());
}

ReleaseNotesWindow::~ReleaseNotesWindow()
{
    // The page reports to nothing once the window goes.
    page_->cancelLoad();
    // The page was built on the view, so it is destroyed first.
    stack_->removeWidget(view_.get());
    page_.reset();
    view_.reset();
}

void ReleaseNotesWindow::showState(WebsiteDocumentPage::State state)
{
    const bool ready = state == WebsiteDocumentPage::State::ready;
    loading_->setVisible(state == WebsiteDocumentPage::State::loading);
    unavailable_->setVisible(state == WebsiteDocumentPage::State::unavailable);
    // In a StackAll layout the stacking order decides what is seen, so the visible cover is
    // brought to the front. When the page is ready both covers are hidden and there is nothing to
    // raise.
    if (!ready)
        (state == WebsiteDocumentPage::State::loading ? loading_ : unavailable_)->raise();
    // Assistive technology reads the page only once it is ready.
    view_->setAccessibleName(ready ? WebsiteDocuments::title(page_->document()) : QString());
    // The keyboard can then retry at once.
    if (state == WebsiteDocumentPage::State::unavailable)
        unavailable_->findChild<QPushButton*>(QStringLiteral("website-document-retry"))->setFocus();
}

void ReleaseNotesWindow::updateUnavailableIcon()
{
    // The colour is drawn into the pixmap, so a new palette needs a new pixmap.
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.5);
    unavailableIcon_->setPixmap(Symbols::pixmap(QStringLiteral("wifi.exclamationmark"), 44, secondary, devicePixelRatioF()));
}

void ReleaseNotesWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The label is null until the constructor reaches it, and a change event may arrive earlier.
    if (event->type() == QEvent::PaletteChange && unavailableIcon_)
        updateUnavailableIcon();
}

void ReleaseNotesWindow::closeEvent(QCloseEvent* event)
{
    page_->cancelLoad();
    QWidget::closeEvent(event);
}

} // namespace zv
