/*
 * Shows the app's one settings window: a toolbar of panes above a host that holds the form of the
 * chosen pane. Choosing a pane builds a new form, which reports its natural height through a
 * callback marked with an ID for that content. Reports, screen changes and changes of the window's
 * frame all end in scheduleResize, which defers a single resizeToContent to the event loop. The
 * window is hidden on closing and used again, as long as the stores it was made with are still the
 * current ones.
 */
#include "Zervikon/Settings/ZervikonSettingsWindow.h"

#include "Platform/Document/ScreenPlacement.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "Zervikon/Settings/SettingsPanes.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace zv {

namespace {

constexpr int windowWidth = 620;
constexpr int initialContentHeight = 400;

// The weak pointer turns null when the window deletes itself along with its preferences, so the
// next show makes a new one.
QPointer<ZervikonSettingsWindow>& sharedWindow()
{
    static QPointer<ZervikonSettingsWindow> window;
    return window;
}

// A button shows the Off pixmaps in the text colour and, while checked, the On pixmaps in the
// accent colour. The colours are drawn into the pixmaps, so a change of palette needs a new icon.
QIcon paneIcon(SettingsPane pane, const QPalette& palette)
{
    const QString symbol = SettingsPanes::symbol(pane);
    QIcon icon;
    for (const int size : {20, 24, 32, 48}) {
        icon.addPixmap(Symbols::pixmap(symbol, size, palette.color(QPalette::WindowText)), QIcon::Normal, QIcon::Off);
        icon.addPixmap(Symbols::pixmap(symbol, size, accent(WorkStep::marking)), QIcon::Normal, QIcon::On);
    }
    return icon;
}

} // namespace

ZervikonSettingsWindow& ZervikonSettingsWindow::show(ZervikonAccount& account, ProjectExportSettings& projectExport,
                                                     std::optional<Pane> pane)
{
    QPointer<ZervikonSettingsWindow>& slot = sharedWindow();
    // The window keeps what it was made with; it never outlives them (tests replace the stores).
    if (slot && (!slot->account_ || !slot->projectExport_ || slot->preferences_ != &Preferences::standard()))
        delete slot.data();
    if (!slot) {
        slot = new ZervikonSettingsWindow(account, projectExport, Preferences::standard());
        slot->adjustSize();
        ScreenPlacement::centre(*slot);
    }
    ZervikonSettingsWindow& window = *slot;
    projectExport.refresh();
    // Without a requested pane the remembered one is taken. As selectPane remembers its choice, a
    // window that is already open normally stays on its pane.
    window.selectPane(pane.value_or(SettingsPanes::lastSelected(*window.preferences_)));
    // The static show of this class hides the one of QWidget, hence the qualified name.
    window.QWidget::show();
    window.raise();
    window.activateWindow();
    // Needed when the pane did not change: selectPane then returns at once, and no new form
    // reports a height.
    window.scheduleResize();
    return window;
}

ZervikonSettingsWindow* ZervikonSettingsWindow::existing() { return sharedWindow(); }

ZervikonSettingsWindow::ZervikonSettingsWindow(ZervikonAccount& account, ProjectExportSettings& projectExport,
                                               Preferences& preferences)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      account_(&account), projectExport_(&projectExport), preferences_(&preferences), contentID_(QUuid::createUuid())
{
    setObjectName(QStringLiteral("zervikon-settings"));
    // A closed window keeps its form and is shown again by the next call.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Its panes read and write these preferences: the window goes with them.
    connect(&preferences, &QObject::destroyed, this, [this] { delete this; });
    // The width stays fixed at this value; the height is a starting point until the first form
    // reports its own.
    setFixedSize(windowWidth, initialContentHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ZervikonSettings"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 6);
    barLayout->setSpacing(4);
    barLayout->addStretch(1);
    toolbar_ = new QButtonGroup(this);
    // Checking one button unchecks the others, so selectPane only has to check the new one.
    toolbar_->setExclusive(true);
    for (const SettingsPane pane : SettingsPanes::allCases()) {
        auto* item = new QToolButton(bar);
        item->setObjectName(SettingsPanes::rawValue(pane));
        item->setText(SettingsPanes::title(pane));
        item->setAccessibleName(SettingsPanes::title(pane));
        item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        item->setIcon(paneIcon(pane, palette()));
        item->setIconSize(QSize(24, 24));
        item->setCheckable(true);
        item->setAutoRaise(true);
        item->setMinimumWidth(84);
        item->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 4px 6px; }"
                                           "QToolButton:checked { background: rgba(128, 128, 128, 0.20); }"
                                           "QToolButton:hover:!checked { background: rgba(128, 128, 128, 0.10); }"));
        // The pane's number serves as the button's ID; toolbarItem and the click handler below
        // both depend on it.
        toolbar_->addButton(item, int(pane));
        barLayout->addWidget(item);
    }
    barLayout->addStretch(1);
    // The signal comes from clicks and not from setChecked, so the check made in selectPane does
    // not lead back here. Comparing with the known panes avoids casting an arbitrary number to
    // one.
    connect(toolbar_, &QButtonGroup::idClicked, this, [this](int id) {
        for (const SettingsPane pane : SettingsPanes::allCases())
            if (int(pane) == id)
                selectPane(pane);
    });
    layout->addWidget(bar);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain frame is drawn in the WindowText colour, so a faint version of it in the line's own
    // palette gives the divider.
    QPalette linePalette = line->palette();
    QColor lineColor = palette().color(QPalette::WindowText);
    lineColor.setAlphaF(0.12);
    linePalette.setColor(QPalette::WindowText, lineColor);
    line->setPalette(linePalette);
    layout->addWidget(line);

    paneHost_ = new QWidget(this);
    paneHost_->setObjectName(QStringLiteral("settings-pane-host"));
    paneLayout_ = new QVBoxLayout(paneHost_);
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the host all the height below the bar and the line; resizeToContent
    // measures that height.
    layout->addWidget(paneHost_, 1);

    // The window follows the form's height on every screen it moves to.
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &ZervikonSettingsWindow::scheduleResize);
        connect(screen, &QScreen::geometryChanged, this, &ZervikonSettingsWindow::scheduleResize);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
}

ZervikonSettingsWindow::~ZervikonSettingsWindow() = default;

QAbstractButton* ZervikonSettingsWindow::toolbarItem(Pane pane) const { return toolbar_->button(int(pane)); }

// Replaces the form and leaves the sizing to its height report. Choosing the pane already shown
// keeps the form and whatever state it holds.
void ZervikonSettingsWindow::selectPane(Pane pane)
{
    if (pane_ && *pane_ == pane)
        return;
    if (!account_ || !projectExport_ || !preferences_)
        return;
    pane_ = pane;
    // The new ID comes before the new form, so a height reported while the form is being built
    // already counts, and a late one from the old form does not. Clearing the height makes the
    // first report count even when it equals the old one.
    contentID_ = QUuid::createUuid();
    naturalHeight_.reset();
    SettingsPanes::remember(pane, *preferences_);
    setWindowTitle(SettingsPanes::title(pane));
    if (QAbstractButton* item = toolbarItem(pane))
        item->setChecked(true);

    // The callback holds a weak pointer and its own copy of the ID, because a form can still
    // report after it was replaced.
    const QPointer<ZervikonSettingsWindow> self(this);
    const QUuid id = contentID_;
    const SettingsPaneContext context{*account_, *projectExport_, *preferences_, [self, id](double height) {
                                          if (self)
                                              self->heightReported(id, height);
                                      }};
    SettingsForm* next = makeSettingsPane(pane, context, paneHost_);
    // The grade step's tint: switches and selections in magenta.
    applyWorkspaceTheme(next, WorkStep::marking);
    // The old form leaves the layout and is hidden at once, but is destroyed only from the event
    // loop, so a switch started by one of its own handlers does not delete it while that handler
    // runs.
    if (content_) {
        paneLayout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = next;
    paneLayout_->addWidget(content_);
    content_->show();
}

void ZervikonSettingsWindow::heightReported(const QUuid& contentID, double height)
{
    // Reports of content that was replaced are ignored; equal ones change nothing.
    if (contentID != contentID_)
        return;
    if (naturalHeight_ && *naturalHeight_ == height)
        return;
    naturalHeight_ = height;
    scheduleResize();
}

// Several requests before the event loop runs again lead to one resize, which then uses the latest
// height.
void ZervikonSettingsWindow::scheduleResize()
{
    if (resizeScheduled_)
        return;
    resizeScheduled_ = true;
    const QPointer<ZervikonSettingsWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->resizeToContent();
    });
}

void ZervikonSettingsWindow::resizeToContent()
{
    // Cleared before the early returns below; otherwise one skipped resize would block all later
    // ones.
    resizeScheduled_ = false;
    if (!naturalHeight_)
        return;
    // Before the native window exists there is no screen to ask, so the primary one stands in.
    QScreen* screen = windowHandle() && windowHandle()->screen() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = frameGeometry();
    // Stored even when no new frame follows, so that eventFilter does not ask again for the same
    // margins.
    fittedFrame_ = windowFrame();
    const auto target = SettingsPanes::resizedFrame(frame, paneHost_->height(), screen->availableGeometry(), *naturalHeight_);
    if (!target)
        return;
    // The target includes the title bar and border, while setFixedHeight does not. With a frame of
    // 430 around a height of 400 the extra is 30, so a target of 530 sets 500.
    const int frameExtra = frame.height() - height();
    setFixedHeight(std::max(1, target->height() - frameExtra));
    // For a window, move places the corner of the outer frame, which is what the target describes.
    move(target->topLeft());
}

// The thickness of the title bar and borders on each side: an inner top at 130 and an outer top at
// 100 give 30. While the frame is not known, both rectangles are equal and the margins are zero.
QMargins ZervikonSettingsWindow::windowFrame() const
{
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

bool ZervikonSettingsWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Show && windowHandle()) {
        // A reused window gets a Show event at each opening. The unique connection, and removing
        // the filter before installing it, keep both from piling up.
        connect(windowHandle(), &QWindow::screenChanged, this, &ZervikonSettingsWindow::scheduleResize, Qt::UniqueConnection);
        windowHandle()->removeEventFilter(this);
        windowHandle()->installEventFilter(this);
    }
    // The toolbar's symbols and titles follow the appearance (a styled button keeps the palette it
    // was polished with until it is polished again).
    if (event->type() == QEvent::PaletteChange && toolbar_)
        for (const SettingsPane pane : SettingsPanes::allCases())
            if (QAbstractButton* item = toolbarItem(pane)) {
                item->setIcon(paneIcon(pane, palette()));
                // Unpolishing first makes the style set the button up again with the present
                // palette.
                item->style()->unpolish(item);
                item->style()->polish(item);
            }
    return QWidget::event(event);
}

// Comparing margins also prevents a loop: the move in resizeToContent sends a Move event here, but
// the margins then match the stored ones. The event itself is passed on to the base class.
bool ZervikonSettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager's title bar and border are known once the window is on screen, after
    // the first resize: the window is fitted again so that all of it, title bar included, lies
    // inside the screen's visible area.
    if (watched == windowHandle() && (event->type() == QEvent::Expose || event->type() == QEvent::Move) &&
        windowFrame() != fittedFrame_)
        scheduleResize();
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
