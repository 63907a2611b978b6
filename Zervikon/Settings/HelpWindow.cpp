/*
 * Builds the help window's content: a bar with navigation and a search field above a chapter list
 * and the page view. Clicks and typing go to the reader, which decides what is shown. Its change
 * signal comes back to followReader(), which sets the selected row and the buttons from the
 * reader's state. The search rebuilds the rows and leaves the page alone. Because rows are changed
 * both by the user and by code, a flag marks the code's own changes so that they do not open
 * pages.
 */
#include "Zervikon/Settings/HelpWindow.h"

#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Settings/HelpBookReader.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

// The button gets no icon here. The symbol name is kept as a property, from which updateIcons()
// draws the icon again whenever the palette changes.
QToolButton* navigationButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setProperty("symbol", symbol);
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    return button;
}

// "Hulpinformatie niet beschikbaar" with its symbol, centred.
QWidget* unavailableScreen(QWidget* parent)
{
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("help-unavailable"));
    auto* layout = new QVBoxLayout(screen);
    layout->addStretch(1);
    auto* icon = new QLabel(screen);
    QColor secondary = parent->palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.5);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("questionmark.circle"), 44, secondary, parent->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Hulpinformatie niet beschikbaar"), screen);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addStretch(1);
    return screen;
}

} // namespace

QWidget* HelpWindow::create(QWidget* parent) { return new HelpWindowContent(HelpBook::defaultLocation(), parent); }

// The reader is created first, since the layout below takes its view and the connections need it.
// The reader is a child of this widget, while its view moves into the detail stack and is deleted
// with that.
HelpWindowContent::HelpWindowContent(const QString& bookLocation, QWidget* parent)
    : QWidget(parent), reader_(new HelpBookReader(bookLocation, this))
{
    setObjectName(QStringLiteral("help-window-content"));
    setMinimumSize(460, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 10, 6);
    barLayout->setSpacing(2);
    back_ = navigationButton(QStringLiteral("Vorige pagina"), QStringLiteral("chevron.left"), bar);
    forward_ = navigationButton(QStringLiteral("Volgende pagina"), QStringLiteral("chevron.right"), bar);
    home_ = navigationButton(QStringLiteral("Startpagina"), QStringLiteral("house"), bar);
    back_->setObjectName(QStringLiteral("help-back"));
    forward_->setObjectName(QStringLiteral("help-forward"));
    home_->setObjectName(QStringLiteral("help-home"));
    for (QToolButton* b : {back_, forward_, home_})
        barLayout->addWidget(b);
    barLayout->addStretch(1);
    search_ = new QLineEdit(bar);
    search_->setObjectName(QStringLiteral("help-search"));
    search_->setPlaceholderText(QStringLiteral("Zoek in Zervikon Help"));
    search_->setAccessibleName(QStringLiteral("Zoek in Zervikon Help"));
    search_->setClearButtonEnabled(true);
    searchIcon_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    search_->setFixedWidth(240);
    barLayout->addWidget(search_);
    layout->addWidget(bar);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    layout->addWidget(line);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    // The sidebar: the chapters, or a word that the search found none.
    sidebar_ = new QStackedWidget(split);
    sidebar_->setMinimumWidth(150);
    sidebar_->setMaximumWidth(260);
    chapters_ = new QListWidget(sidebar_);
    chapters_->setObjectName(QStringLiteral("help-chapters"));
    chapters_->setAccessibleName(QStringLiteral("Hoofdstukken"));
    chapters_->setFrameShape(QFrame::NoFrame);
    chapters_->setMinimumWidth(150);
    chapters_->setMaximumWidth(260);
    chapters_->setSpacing(1);
    chapters_->setStyleSheet(QStringLiteral("QListWidget { padding: 6px 4px; outline: 0; }"
                                            "QListWidget::item { padding-left: 8px; border: none; border-radius: 5px; }"
                                            "QListWidget::item:selected { background: %1; color: white; }")
                                 .arg(accent(WorkStep::marking).name()));
    sidebar_->addWidget(chapters_);
    noResults_ = new QLabel(sidebar_);
    noResults_->setObjectName(QStringLiteral("help-no-results"));
    // The label repeats the user's query, so plain text keeps a query such as "<b>" visible as
    // typed instead of being read as markup.
    noResults_->setTextFormat(Qt::PlainText);
    noResults_->setWordWrap(true);
    noResults_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    noResults_->setMargin(16);
    sidebar_->addWidget(noResults_);
    detail_ = new QStackedWidget(split);
    // The order matters: the page view is index 0 and the unavailable screen index 1, and both the
    // line that picks the page and showsUnavailable() count on those numbers.
    detail_->addWidget(reader_->view());
    detail_->addWidget(unavailableScreen(detail_));
    detail_->setCurrentIndex(reader_->isAvailable() ? 0 : 1);
    split->addWidget(sidebar_);
    split->addWidget(detail_);
    // Index 1 is the detail side, so extra width goes to the page while the sidebar keeps its own.
    split->setStretchFactor(1, 1);
    split->setSizes({190, 660});
    layout->addWidget(split, 1);

    connect(back_, &QToolButton::clicked, reader_, &HelpBookReader::goBack);
    connect(forward_, &QToolButton::clicked, reader_, &HelpBookReader::goForward);
    connect(home_, &QToolButton::clicked, reader_, [this] { reader_->open(HelpChapter::home); });
    connect(search_, &QLineEdit::textChanged, this, &HelpWindowContent::rebuildRows);
    connect(chapters_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Rows are also cleared and selected by rebuildRows() and followReader(). Without this
        // test, following the reader would itself ask the reader to open a page.
        if (updatingRows_ || !item)
            return; // clearing the selection does nothing
        reader_->open(HelpChapter(item->data(Qt::UserRole).toInt()));
        // The row follows the page shown, not the click: the reader has the last word.
        followReader();
    });
    connect(reader_, &HelpBookReader::changed, this, &HelpWindowContent::followReader);
    // The rows have to exist before a row can be selected, and the reader emits nothing at
    // construction, so the first state is fetched by hand here.
    rebuildRows();
    followReader();
    // The grade step's tint, as in the settings window.
    applyWorkspaceTheme(this, WorkStep::marking);
    // Comes after the theme, so that the icons take their colours from the palette then in force.
    // The theme itself comes after the buttons and the search action exist, because a palette
    // change leads to updateIcons(), which uses them unchecked.
    updateIcons();
}

// The icons are drawn in a fixed colour and do not follow the palette by themselves, so each one
// is made again from its symbol name.
void HelpWindowContent::updateIcons()
{
    for (QToolButton* button : {back_, forward_, home_})
        button->setIcon(Symbols::icon(button->property("symbol").toString(), palette().color(QPalette::WindowText)));
    searchIcon_->setIcon(Symbols::icon(QStringLiteral("magnifyingglass"), palette().color(QPalette::PlaceholderText)));
}

void HelpWindowContent::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
}

HelpWindowContent::~HelpWindowContent() = default;

// The reader's current chapter starts as the start page before anything is loaded, which is why
// the first showing gets through this test. If the start page is already loaded, open() does
// nothing; if another chapter is current, it is left alone.
void HelpWindowContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first showing loads the start page; later ones keep the page shown.
    if (reader_->current() == HelpChapter::home)
        reader_->open(HelpChapter::home);
}

// Read back from the rows, so it reflects the current search: a query without matches gives an
// empty list.
QList<HelpChapter> HelpWindowContent::listedChapters() const
{
    QList<HelpChapter> out;
    for (int i = 0; i < chapters_->count(); ++i)
        out.append(HelpChapter(chapters_->item(i)->data(Qt::UserRole).toInt()));
    return out;
}

// Empty while the start page is shown, or when the search has filtered out the chapter being read.
std::optional<HelpChapter> HelpWindowContent::selectedChapter() const
{
    const QList<QListWidgetItem*> selected = chapters_->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return HelpChapter(selected.first()->data(Qt::UserRole).toInt());
}

bool HelpWindowContent::showsUnavailable() const { return detail_->currentIndex() == 1; }

// Runs for each change of the search text. The page shown stays as it is, even if its chapter
// drops out of the list.
void HelpWindowContent::rebuildRows()
{
    // Clearing and filling the list can change its current item, which must not open a page.
    updatingRows_ = true;
    chapters_->clear();
    for (const HelpChapter chapter : reader_->results(search_->text())) {
        // Passing the list as parent both adds the row and hands over ownership; clear() deletes
        // it at the next rebuild. The chapter travels as an int in UserRole, which the other
        // methods turn back into the enum.
        auto* item = new QListWidgetItem(HelpChapters::title(chapter), chapters_);
        item->setData(Qt::UserRole, int(chapter));
        item->setSizeHint(QSize(0, 28));
    }
    updatingRows_ = false;
    const QString query = search_->text().trimmed();
    // A query of only spaces counts as no query here, so the message does not appear with empty
    // quotation marks. An empty list without a query, as when the book is missing, shows the bare
    // list.
    if (chapters_->count() == 0 && !query.isEmpty()) {
        noResults_->setText(QStringLiteral("Geen hoofdstukken gevonden voor \u201c%1\u201d.").arg(query));
        QPalette dimmed = noResults_->palette();
        dimmed.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
        noResults_->setPalette(dimmed);
        sidebar_->setCurrentWidget(noResults_);
    } else {
        sidebar_->setCurrentWidget(chapters_);
    }
    // The new rows carry no selection, so the chapter being read has to be marked again.
    followReader();
}

// Brings the selection and the three buttons in line with the reader. It only reads the reader's
// state, so calling it more than once does no harm.
void HelpWindowContent::followReader()
{
    updatingRows_ = true;
    QListWidgetItem* row = nullptr;
    for (int i = 0; i < chapters_->count(); ++i)
        if (HelpChapter(chapters_->item(i)->data(Qt::UserRole).toInt()) == reader_->current())
            row = chapters_->item(i);
    // The start page has no row of its own, since the search leaves it out.
    if (row && reader_->current() != HelpChapter::home) {
        chapters_->setCurrentItem(row);
    } else {
        chapters_->clearSelection();
        // The current item has to go as well as the selection. Say the user reads "Koppelen", goes
        // to the start page and clicks "Koppelen" again: if that row were still current,
        // currentItemChanged would not fire and the click would do nothing.
        chapters_->setCurrentItem(nullptr);
    }
    updatingRows_ = false;

    back_->setEnabled(reader_->canGoBack());
    forward_->setEnabled(reader_->canGoForward());
    // Stays enabled on the start page too; it depends on the book having that page, not on the
    // page shown.
    home_->setEnabled(reader_->isAvailable());
    // Each button's reason is passed on every call, with nullopt while the button is enabled, so
    // the text does not outlast the state it explains.
    setDisabledReason(back_, reader_->canGoBack() ? std::nullopt : std::optional<QString>(QStringLiteral("Er is geen vorige pagina.")));
    setDisabledReason(forward_, reader_->canGoForward() ? std::nullopt
                                                        : std::optional<QString>(QStringLiteral("Er is geen volgende pagina.")));
    setDisabledReason(home_, reader_->isAvailable() ? std::nullopt
                                                    : std::optional<QString>(QStringLiteral("Hulpinformatie niet beschikbaar")));
}

} // namespace zv
