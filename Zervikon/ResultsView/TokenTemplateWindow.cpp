/*
 * Runs one window per template kind, in which the template stored under that kind's preference key
 * is edited. Typed text goes from the editor straight into the preferences, and changes to the key
 * from elsewhere, a reset included, come back through the changed signal. Separately, refresh()
 * turns the open project into token values for the pills and repeats on a timer while the window
 * is visible. fitContentToScreen() chooses the number of palette columns and the window size, so
 * show() refreshes first and fits afterwards.
 */
#include "Zervikon/ResultsView/TokenTemplateWindow.h"

#include "Platform/Preferences/Preferences.h"
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/ResultsView/ResultsWidgets.h"
#include "Zervikon/ResultsView/TokenTemplateEditor.h"
#include "Zervikon/Session/ProjectExportSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

namespace zv {

namespace TokenTemplateKinds {

QString title(TokenTemplateKind kind)
{
    return kind == TokenTemplateKind::footer ? QStringLiteral("Voettekst voor alle projecten")
                                             : QStringLiteral("Klassamenvatting voor alle projecten");
}
QString key(TokenTemplateKind kind)
{
    return kind == TokenTemplateKind::footer ? TokenTemplates::footerKey : TokenTemplates::summaryKey;
}
// The summary's default is built for the default locale at the moment of the call, so it is not a
// fixed string.
QString defaultTemplate(TokenTemplateKind kind)
{
    return kind == TokenTemplateKind::footer ? TokenTemplates::defaultFooter() : TokenTemplates::defaultSummary(QLocale());
}
QString resetTitle(TokenTemplateKind kind)
{
    return kind == TokenTemplateKind::footer ? QStringLiteral("Herstel standaardvoettekst")
                                             : QStringLiteral("Herstel standaardsamenvatting");
}
QString explanation(TokenTemplateKind kind)
{
    return kind == TokenTemplateKind::footer
               ? QStringLiteral("De pillen tonen gegevens uit het geopende project. De leerling is een voorbeeld uit de "
                                "leerlingenlijst.")
               : QStringLiteral("De pillen tonen de actuele gegevens van het geopende project. De opmaak geldt ook bij het "
                                "kopiëren van de samenvatting.");
}

} // namespace TokenTemplateKinds

namespace {
// One slot per kind. A QPointer turns null when its window is deleted, so a slot can be tested and
// filled again without a dangling pointer.
QHash<TokenTemplateKind, QPointer<TokenTemplateWindow>>& controllers()
{
    static QHash<TokenTemplateKind, QPointer<TokenTemplateWindow>> windows;
    return windows;
}
constexpr std::chrono::milliseconds refreshInterval{500};
} // namespace

// The window's state. The project export and the preferences are held as QPointers because the
// window does not own them and they can be destroyed first.
struct TokenTemplateWindow::Parts {
    Parts(TokenTemplateKind k, ProjectExportSettings* e, Preferences* p, Scheduler* c)
        : kind(k), projectExport(e), preferencesStore(p), ownClock(c)
    {
    }
    TokenTemplateKind kind;
    QPointer<ProjectExportSettings> projectExport;
    QPointer<Preferences> preferencesStore;
    Scheduler* ownClock = nullptr; // none: the app's clock at each use
    // Dereferences without a test, so the store must still exist; show() replaces a window whose
    // store is gone before it uses it.
    Preferences& preferences() const { return *preferencesStore; }
    Scheduler& clock() const { return ownClock ? *ownClock : Scheduler::main(); }
    bool visible = false;
    QList<TemplateToken> tokens;
    int columns = 1;
    QWidget* content = nullptr;
    QWidget* footer = nullptr;
    TokenTemplateEditor* editor = nullptr;
    ScheduledCall refreshCall;
    // True while the window writes its own edit, so the changed signal does not send that text
    // back into the editor.
    bool storing = false;

    // No stored value means the default template. Removing the key is therefore enough to restore
    // the default.
    QString storedTemplate() const
    {
        return preferences().stringValue(TokenTemplateKinds::key(kind)).value_or(TokenTemplateKinds::defaultTemplate(kind));
    }
    void scheduleRefresh(TokenTemplateWindow* window)
    {
        // Cancelling first keeps at most one call pending, also when show() is used on a window
        // that is already open.
        refreshCall.cancel();
        if (!visible)
            return;
        // The window may be deleted before the call comes, so the callback holds a guarded
        // pointer. It schedules its own successor after each refresh, and the chain ends once the
        // window is no longer visible.
        const QPointer<TokenTemplateWindow> guard(window);
        refreshCall = clock().after(refreshInterval, [guard] {
            if (!guard || !guard->d->visible)
                return;
            guard->refresh();
            guard->d->scheduleRefresh(guard);
        });
    }
};

TokenTemplateWindow& TokenTemplateWindow::show(TokenTemplateKind kind, ProjectExportSettings& projectExport)
{
    // A reference into the table, so the assignment below fills the slot itself. Deleting the
    // window makes the slot null, which leads on to the creation of a new one.
    QPointer<TokenTemplateWindow>& slot = controllers()[kind];
    // A window outlives nothing it was made with (tests replace the app's stores).
    if (slot && (!slot->d->preferencesStore || slot->d->preferencesStore != &Preferences::standard() || !slot->d->projectExport))
        delete slot.data();
    if (!slot) {
        slot = new TokenTemplateWindow(kind, projectExport, Preferences::standard(), nullptr);
        // Closing just hides the window; the next show() finds it in its slot and uses it again.
        slot->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    TokenTemplateWindow& window = *slot;
    window.refresh();
    // Must be set before scheduleRefresh(), which does nothing for a window that is not visible.
    window.d->visible = true;
    window.fitContentToScreen();
    // Named with its class because the static show() of this class hides the one inherited from
    // QWidget.
    window.QWidget::show();
    window.raise();
    window.activateWindow();
    window.d->scheduleRefresh(&window);
    return window;
}

// value() gives null for a kind without a window and, unlike the index operator in show(), adds no
// entry.
TokenTemplateWindow* TokenTemplateWindow::existing(TokenTemplateKind kind) { return controllers().value(kind); }

TokenTemplateWindow::TokenTemplateWindow(TokenTemplateKind kind, ProjectExportSettings& projectExport,
                                         Preferences& preferences, Scheduler* clock, QWidget* parent)
    : QWidget(parent, Qt::Window), d(std::make_unique<Parts>(kind, &projectExport, &preferences, clock))
{
    setObjectName(kind == TokenTemplateKind::footer ? QStringLiteral("token-template-window-footer")
                                                    : QStringLiteral("token-template-window-summary"));
    setWindowTitle(TokenTemplateKinds::title(kind));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    // The content follows the width of the viewport, so notes wrap and no horizontal bar is
    // needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->content = new QWidget(scroll);
    auto* contentLayout = new QVBoxLayout(d->content);
    contentLayout->setContentsMargins(24, 24, 24, 24);
    contentLayout->setSpacing(16);
    auto* title = new QLabel(TokenTemplateKinds::title(kind), d->content);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    contentLayout->addWidget(title);
    contentLayout->addWidget(ResultsLook::note(TokenTemplateKinds::explanation(kind), d->content));
    d->editor = new TokenTemplateEditor(TokenTemplateKinds::resetTitle(kind), d->content);
    d->editor->onChange = [this](const QString& text) {
        d->storing = true;
        d->preferences().setValue(TokenTemplateKinds::key(d->kind), text);
        d->storing = false;
    };
    // storing stays false here, so the changed signal for this key loads the default into the
    // editor.
    d->editor->onReset = [this] { d->preferences().remove(TokenTemplateKinds::key(d->kind)); };
    contentLayout->addWidget(d->editor);
    contentLayout->addStretch();
    scroll->setWidget(d->content);
    layout->addWidget(scroll, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);
    d->footer = new QWidget(this);
    auto* footerLayout = new QHBoxLayout(d->footer);
    footerLayout->setContentsMargins(16, 16, 16, 16);
    footerLayout->addStretch();
    auto* done = new QPushButton(QStringLiteral("Gereed"), d->footer);
    done->setObjectName(QStringLiteral("token-template-done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    footerLayout->addWidget(done);
    layout->addWidget(d->footer);

    // No tokens are set yet, so the pills start with the label for a missing value; refresh()
    // below gives them their real ones.
    d->editor->setTemplate(d->storedTemplate());
    connect(d->preferencesStore.data(), &Preferences::changed, this, [this](const QString& key) {
        if (key == TokenTemplateKinds::key(d->kind) && !d->storing)
            d->editor->setTemplate(d->storedTemplate());
    });
    resize(820, 500);
    refresh();
    fitContentToScreen();
}

TokenTemplateWindow::~TokenTemplateWindow() { d->refreshCall.cancel(); }

void TokenTemplateWindow::refresh()
{
    // The snapshot is a local copy, and p points into it, so p is valid until the end of this
    // call. Without a project p is null.
    const std::optional<Project> project = d->projectExport ? d->projectExport->projectSnapshot() : std::nullopt;
    const Project* p = project ? &*project : nullptr;
    QList<TemplateToken> tokens;
    if (d->kind == TokenTemplateKind::footer) {
        std::optional<QString> reference;
        if (d->projectExport && d->projectExport->selection())
            reference = d->projectExport->selection()->title;
        tokens = TokenTemplates::footerTokens(ExamPaperAnnotations::footerPreviewValues(p, reference));
    } else {
        tokens = TokenTemplates::summaryTokens(TokenTemplates::summaryValues(p, QLocale()));
    }
    // The timer comes by twice a second, mostly with the same values. Stopping here leaves the
    // text field and the palette alone until something differs.
    if (tokens == d->tokens)
        return;
    d->tokens = tokens;
    d->editor->setTokens(tokens);
}

int TokenTemplateWindow::paletteColumns() const { return d->columns; }
const QList<TemplateToken>& TokenTemplateWindow::tokens() const { return d->tokens; }

void TokenTemplateWindow::fitContentToScreen()
{
    QScreen* screen = this->screen();
    if (!screen && QApplication::activeWindow())
        screen = QApplication::activeWindow()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1000, 900);
    // The frame's thickness is the difference between outer and inner geometry, which is known
    // just for a visible window; a hidden one counts as having no frame.
    const QMargins frame = isVisible() ? QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                                                  frameGeometry().right() - geometry().right(),
                                                  frameGeometry().bottom() - geometry().bottom())
                                       : QMargins();
    // Keeps 12 free on each side. The fallback area of 1000 by 900 leaves 976 by 876 without a
    // frame, and the width then becomes 820.
    const QRect available = area.adjusted(12, 12, -12, -12).marginsRemoved(frame);
    const int width = std::clamp(available.width(), 1, 820);
    // Measuring also applies the column count to the editor, so the last call decides what the
    // window shows.
    const auto measure = [&](int columns) {
        d->editor->setPaletteColumns(columns);
        d->columns = columns;
        // Nested layouts cache their sizes. Without this the height could still belong to the
        // previous column count.
        for (QLayout* inner : d->content->findChildren<QLayout*>())
            inner->invalidate();
        QLayout* l = d->content->layout();
        l->invalidate();
        l->activate();
        const int content = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
        // The 1 is for the dividing line above the footer.
        return content + 1 + d->footer->sizeHint().height();
    };
    int height = measure(1);
    // Two columns are tried when one is too high and the width allows it. With 700 available, 860
    // for one column and 640 for two, two columns stay; if two are not lower, measure(1) puts the
    // single column back.
    if (height > available.height() && width >= 720) {
        const int two = measure(2);
        if (two < height)
            height = two;
        else
            measure(1);
    }
    // Content that is still too high is cut to the screen, and the scroll area takes up the rest.
    height = std::clamp(height, 1, std::max(1, available.height()));
    // The minimum may not exceed the size chosen here: with a width of 500 the minimum is 500, not
    // 540.
    setMinimumSize(std::min(width, d->columns == 2 ? 720 : 540), std::min(height, 440));
    resize(width, height);
    move(area.center() - QPoint(width / 2, height / 2));
}

void TokenTemplateWindow::closeEvent(QCloseEvent* event)
{
    // Ends the refresh chain while the window is hidden; show() sets the flag and starts it again.
    d->visible = false;
    d->refreshCall.cancel();
    QWidget::closeEvent(event);
}

void TokenTemplateWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent(), just as the button in the footer does, so the refresh stops
        // here too.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zv
