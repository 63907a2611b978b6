/*
 * Builds the scrolling page with a class's results and keeps it in step with the project document.
 * A change of the document, the summary template or the recognizing flag goes through
 * Parts::refresh, which derives a new ResultsPresentation, and Parts::render, which copies it into
 * the widgets made by Parts::build. Controls that edit the project write a changed copy to the
 * document, whose changed signal leads back to refresh. Copy feedback takes a shorter path: it
 * lives in Parts, is drawn by renderCopyIndicator and ends with a timer.
 */
#include "Zervikon/ResultsView/ResultsView.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/ProminentButton.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/WorkspaceNumberField.h"
#include "Zervikon/Model/DisplayNumbers.h"
#include "Zervikon/Online/SomtodayTransferError.h"
#include "Zervikon/Session/WindowAlerts.h"
#include "Zervikon/Results/TokenTemplates.h"
#include "Zervikon/ResultsView/ResultsWidgets.h"
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotWindow.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/DisabledReason.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

namespace zv {

namespace {

using namespace ResultsLook;

// Reads the clipboard back after writing, so true means the text is really there. copySummary
// shows "Gekopieerd" only on true.
bool systemCopy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    clipboard->setText(text);
    return clipboard->text() == text;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    QColor c = pal.color(QPalette::WindowText);
    // The text colour at 12 percent opacity gives a faint line on both light and dark palettes.
    c.setAlphaF(0.12);
    pal.setColor(QPalette::Window, c);
    line->setPalette(pal);
    return line;
}

QLabel* plainLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Labels also show category names and the summary, which contain typed text. Plain text keeps
    // Qt from reading a "<b>" in them as markup.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    return label;
}

// A label with a symbol drawn before its text.
class SymbolLabel : public QWidget {
public:
    SymbolLabel(QString symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // An empty symbol keeps the present one: the calculated-norm label passes none and so keeps
    // the symbol from its constructor. The hint depends on the text, so updateGeometry has to tell
    // the layout, or a longer text would be cut off at the old width.
    void set(const QString& text, const QColor& color, const QString& symbol = {})
    {
        text_ = text;
        color_ = color;
        if (!symbol.isEmpty())
            symbol_ = symbol;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    // Must use the font size and gap of paintEvent. With a font height of 16 the icon is 13 wide
    // and the text starts at 19, while the hint is the text width plus 24, which leaves 5 pixels
    // to spare.
    QSize sizeHint() const override
    {
        QFont f = font();
        f.setPixelSize(13);
        const QFontMetrics fm(f);
        return {fm.height() + 6 + fm.horizontalAdvance(text_) + 2, fm.height() + 4};
    }
    // Equal to the hint, so a layout does not squeeze the text, which is drawn on one line without
    // eliding.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setPixelSize(13);
        const QFontMetrics fm(f);
        const int icon = fm.height() - 3;
        Symbols::draw(p, symbol_, QRectF(0, (height() - icon) / 2.0, icon, icon), color_);
        p.setFont(f);
        p.setPen(color_);
        p.drawText(QRect(icon + 6, 0, width() - icon - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QString symbol_, text_;
    QColor color_;
};

// The whole summary panel is one button.
class SummaryPanel : public ResultsPanelFrame {
public:
    // Run by a click or a key press. It may be empty, so both handlers test it first.
    std::function<void()> onClick;
    explicit SummaryPanel(QWidget* parent) : ResultsPanelFrame(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // An accepted press makes this widget receive the release as well. A press passed on to the
    // parent would take the release with it, and the click would be lost.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // Works like a push button: the action runs on release, and only with the pointer still
    // inside, so dragging away before letting go cancels it.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled() && onClick)
            onClick();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Space and Return do what a click does. Other keys go to the base class, so Tab and the
        // scrolling keys keep working.
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onClick) {
            onClick();
            return;
        }
        ResultsPanelFrame::keyPressEvent(event);
    }
};

// An empty state: symbol, title and description centred in a panel.
ResultsPanelFrame* emptyState(const QString& title, const QString& symbol, const QString& description, int minimumHeight,
                              QWidget* parent)
{
    auto* panel = new ResultsPanelFrame(parent);
    // With 0 the contents decide the height; the noQuestions panel asks for 180. The stretches
    // before and after the contents share the spare height and so centre them.
    panel->setMinimumHeight(minimumHeight);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(8);
    auto* icon = new QLabel(panel);
    icon->setAlignment(Qt::AlignCenter);
    // The device pixel ratio keeps the 34-pixel symbol sharp on a high-density screen.
    icon->setPixmap(Symbols::pixmap(symbol, 34, secondary(panel), panel->devicePixelRatioF()));
    auto* heading = plainLabel(title, 19, QFont::DemiBold, panel);
    heading->setAlignment(Qt::AlignCenter);
    auto* text = note(description, panel);
    text->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(icon);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addStretch();
    return panel;
}

// The N-term's range, and the step of its stepper.
constexpr ClosedRange resultsNormRange{0, 2};
constexpr double resultsNormStep = 0.1;

// The stepper beside the N-term field: one step up or down, kept within the range; a step that
// would leave the range stays at its end, and one at the end does nothing.
class NormStepper : public QWidget {
public:
    explicit NormStepper(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("results-nterm-stepper"));
        setAccessibleName(QStringLiteral("N-term"));
        // The stepper is one stop for the Tab key. Its two arrow buttons take no focus, and
        // keyPressEvent handles the Up and Down keys for both.
        setFocusPolicy(Qt::TabFocus);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const auto arrow = [this, column](Qt::ArrowType type, const char* name, int direction) {
            auto* button = new QToolButton(this);
            button->setObjectName(QString::fromLatin1(name));
            button->setArrowType(type);
            // Holding an arrow emits clicked again and again. Each repeat steps from the value
            // last given to setValue, so the owner has to hand back the new norm between repeats
            // for the number to keep moving.
            button->setAutoRepeat(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setFixedSize(18, 11);
            QObject::connect(button, &QToolButton::clicked, this, [this, direction] { step(direction); });
            column->addWidget(button);
        };
        arrow(Qt::UpArrow, "results-nterm-up", 1);
        arrow(Qt::DownArrow, "results-nterm-down", -1);
    }
    // Does not call `stepped`, so render can show the stored N-term without writing it to the
    // document again.
    void setValue(double value) { value_ = value; }
    std::function<void(double)> stepped;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            step(event->key() == Qt::Key_Up ? 1 : -1);
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Leaves value_ alone: the owner decides whether the new value is accepted and returns it
    // through setValue. From 1.95 a step up gives 2.05, clamped to 2; from 2 the result equals
    // value_, so `stepped` is not called and the document is not written.
    void step(int direction)
    {
        const double next =
            std::clamp(value_ + direction * resultsNormStep, resultsNormRange.lower, resultsNormRange.upper);
        if (next != value_ && stepped)
            stepped(next);
    }
    double value_ = 0;
};

// Two children side by side when both fit at their minimum width, else one above the other.
class PanelGrid : public QWidget {
public:
    explicit PanelGrid(QWidget* parent) : QWidget(parent)
    {
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(16);
    }
    // Equal stretch gives both children the same width side by side; the top alignment keeps the
    // shorter one from being centred beside the taller.
    void add(QWidget* w) { layout_->addWidget(w, 1, Qt::AlignTop); }
    // The width can change with the presentation while the window keeps its size, so the direction
    // is worked out here as well as on a resize.
    void setMinimumColumnWidth(int width)
    {
        minimum_ = width;
        arrange();
    }
    bool sideBySide() const { return layout_->direction() == QBoxLayout::LeftToRight; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    void arrange()
    {
        // Two columns and the 16 pixels of spacing between them. With a minimum of 490 the
        // children stand side by side from a width of 996; at 995 they are stacked.
        const auto direction = width() >= 2 * minimum_ + 16 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Setting the direction invalidates the layout, so it is done only on a real change and
        // not on each pixel of a resize.
        if (direction != layout_->direction())
            layout_->setDirection(direction);
    }
    QBoxLayout* layout_;
    int minimum_ = 490;
};

// The action row: in a row when the buttons fit, else stacked and leading-aligned.
class ActionArea : public QWidget {
public:
    explicit ActionArea(QWidget* parent) : QWidget(parent)
    {
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(12);
    }
    // The list is kept beside the layout because resizeEvent adds up the button widths itself.
    void add(QWidget* w) { buttons_.append(w), layout_->addWidget(w, 0, Qt::AlignLeft); }
    // Call it after the last add: the stretch must be the final item to collect the spare room
    // behind the buttons.
    void finish() { layout_->addStretch(); }
    // The small width lets the area become narrower than its row of buttons. With the layout's own
    // minimum the row would hold the panel wide, and the change to a column could never happen.
    QSize minimumSizeHint() const override { return {40, QWidget::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Starts at minus one gap, because n buttons have n - 1 gaps. Widths of 100, 120 and 140
        // need 384: 360 for the buttons and 24 for two gaps. The hints are read on each resize,
        // since the status button changes its text.
        int needed = -12;
        for (QWidget* b : buttons_)
            needed += b->sizeHint().width() + 12;
        const auto direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (direction != layout_->direction())
            layout_->setDirection(direction);
    }

private:
    QBoxLayout* layout_;
    QList<QWidget*> buttons_;
};

// Used twice: as the reason on the disabled button and as the caption under the actions, so the
// two cannot differ.
const QString somtodayNotice =
    QStringLiteral("Het invoeren van cijfers in Somtoday is nog niet beschikbaar. Excel exporteren blijft beschikbaar.");
const QString noSummaryReason = QStringLiteral("Er zijn nog geen volledig nagekeken resultaten.");
constexpr std::chrono::milliseconds copyFeedbackTime{1600};

} // namespace

// The state and widgets behind the view. The view owns this object, while the widgets belong to
// their Qt parents and are held here as plain pointers. `view` is set before build runs, because
// the connections made there use it as their context object.
struct ResultsView::Parts {
    explicit Parts(ResultsViewContext c) : context(std::move(c)) {}
    ResultsViewContext context;
    ResultsView* view = nullptr;
    bool recognizing = false;
    // The last derived presentation. render and the handlers read it instead of deriving again, so
    // it has to be replaced before render is called.
    ResultsPresentation page;
    // Counts the derivations, not the repaints: render alone leaves it unchanged.
    quint64 derivations = 0;
    // True while the question about the calculated norm is open, so a second click cannot open
    // another one.
    bool normPending = false;
    // `text` tells which summary was copied and `id` which copy it was. The text decides whether
    // the indicator still applies, the id whether a timer still may end it.
    struct CopyFeedback {
        QString text;
        quint64 id = 0;
    };
    std::optional<CopyFeedback> copyFeedback;
    quint64 nextCopyId = 0;
    ScheduledCall copyTimer;

    QWidget* noQuestions = nullptr;
    QWidget* failed = nullptr;
    // The panels shown only in the results state, in page order. build adds them to the layout and
    // render shows or hides them, both by a loop over this list.
    QList<QWidget*> resultPanels;

    QLabel* normTitle = nullptr;
    QLabel* normSubtitle = nullptr;
    ResultsMethodPicker* picker = nullptr;
    WorkspaceNumberField* normField = nullptr;
    NormStepper* normStepper = nullptr;
    QWidget* calculatedDivider = nullptr;
    QWidget* calculatedRow = nullptr;
    SymbolLabel* calculatedLabel = nullptr;
    QPushButton* useCalculated = nullptr;
    ResultsPrimaryButton* statusButton = nullptr;
    ResultsPrimaryButton* exportButton = nullptr;
    ResultsPrimaryButton* somtodayButton = nullptr;
    QPushButton* signInCheck = nullptr;

    SummaryPanel* summary = nullptr;
    QLabel* summaryText = nullptr;
    SymbolLabel* copyIndicator = nullptr;

    QList<ResultsMetricCard*> cards;
    ResultsPanelFrame* categoryPanel = nullptr;
    QVBoxLayout* categoryRows = nullptr;
    // The categories whose rows are on screen now; renderCategories compares with it to skip a
    // needless rebuild.
    QList<ResultsCategoryRow> shownCategories;
    PanelGrid* grid = nullptr;
    ResultsTableView* questionTable = nullptr;
    ResultsTableView* studentTable = nullptr;
    QLabel* noStudents = nullptr;

    void build(QWidget* column, QVBoxLayout* layout);
    QWidget* buildNormPanel(QWidget* parent);
    QWidget* buildSummaryPanel(QWidget* parent);
    void refresh();
    void render();
    void renderCategories();
    void renderCopyIndicator();
    void write(const Project& changed, const QString& actionName);
    void setNorm(double norm);
    void useCalculatedNorm();
    void toggleFinalized();
    void copySummary();
};

// The order matters: `view` and copyText are set first, build then creates the widgets, and only
// after that are the signals connected and the first refresh run, because render uses the widgets
// without testing them for null.
ResultsView::ResultsView(ResultsViewContext context, QWidget* parent) : QScrollArea(parent), d(std::make_unique<Parts>(std::move(context)))
{
    d->view = this;
    if (!d->context.copyText)
        d->context.copyText = systemCopy;
    setObjectName(QStringLiteral("results-view"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Without a horizontal scroll bar the contents have to fit the width, which is why PanelGrid
    // and ActionArea can switch to a vertical arrangement.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Window);

    auto* page = new QWidget(this);
    page->setBackgroundRole(QPalette::Window);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(28, 26, 28, 26);
    outer->setSpacing(0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(1140);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    outer->addWidget(column, 1);
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    d->build(column, layout);
    layout->addStretch();
    setWidget(page);

    connect(&d->context.document, &ProjectDocument::changed, this, [this] { d->refresh(); });
    // Only the summary template affects this page. Other preference keys are ignored, so they
    // cause no new calculation.
    connect(&d->context.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == TokenTemplates::summaryKey)
            d->refresh();
    });
    // The account is optional. It decides only whether the sign-in button is visible, so a render
    // is enough and the results are not derived again.
    if (d->context.account)
        connect(d->context.account, &ZervikonAccount::changed, this, [this] { d->render(); });
    d->refresh();
}

// The callback of the copy timer uses Parts, which is destroyed with the view, so a waiting call
// is cancelled first.
ResultsView::~ResultsView() { d->copyTimer.cancel(); }

void ResultsView::setRecognizing(bool recognizing)
{
    // The same value again changes nothing, so it costs no derivation.
    if (recognizing == d->recognizing)
        return;
    d->recognizing = recognizing;
    d->refresh();
}

const ResultsPresentation& ResultsView::presentation() const { return d->page; }
quint64 ResultsView::derivationCount() const { return d->derivations; }
// Compares the copied text with the present summary instead of trusting a flag. If a score changes
// right after a copy, the summary differs from what is on the clipboard and "Gekopieerd" goes at
// once, before the timer ends.
bool ResultsView::showsCopied() const
{
    return d->page.summary && d->copyFeedback && d->copyFeedback->text == *d->page.summary;
}

// Creates the widgets with their fixed texts; values come later from render. Both empty states and
// the result panels are placed in one column, and render leaves one kind visible.
void ResultsView::Parts::build(QWidget* column, QVBoxLayout* layout)
{
    auto* heading = new QWidget(column);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(5);
    headingLayout->addWidget(sectionHeading(QStringLiteral("Analyseren"), QStringLiteral("chart.bar.xaxis"), heading, 28));
    auto* lead = plainLabel(QStringLiteral("Bekijk de resultaten van de klas, probeer een norm en exporteer de scores naar Excel."),
                            13, QFont::Normal, heading);
    lead->setWordWrap(true);
    makeSecondary(lead);
    headingLayout->addWidget(lead);
    layout->addWidget(heading);

    noQuestions = emptyState(QStringLiteral("Nog geen toetsresultaten"), QStringLiteral("chart.bar.xaxis"),
                             QStringLiteral("Importeer een puntenblad in Koppelen om de resultaten te berekenen."), 180, column);
    noQuestions->setObjectName(QStringLiteral("results-no-questions"));
    failed = emptyState(QStringLiteral("Resultaten niet beschikbaar"), QStringLiteral("exclamationmark.circle"),
                        QStringLiteral("Controleer het puntenblad en de norm."), 0, column);
    failed->setObjectName(QStringLiteral("results-failed"));
    layout->addWidget(noQuestions);
    layout->addWidget(failed);

    resultPanels.append(buildNormPanel(column));
    resultPanels.append(buildSummaryPanel(column));

    auto* overview = new QWidget(column);
    auto* cardsLayout = new QGridLayout(overview);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(12);
    for (int i = 0; i < 6; ++i) {
        auto* card = new ResultsMetricCard(overview);
        card->setObjectName(QStringLiteral("results-metric-%1").arg(i + 1));
        cards.append(card);
        // Six cards in three columns: index 4, the card named results-metric-5, goes to row 1,
        // column 1.
        cardsLayout->addWidget(card, i / 3, i % 3);
    }
    for (int c = 0; c < 3; ++c)
        cardsLayout->setColumnStretch(c, 1);
    resultPanels.append(overview);

    categoryPanel = new ResultsPanelFrame(column);
    categoryPanel->setObjectName(QStringLiteral("results-categories"));
    auto* categoryLayout = new QVBoxLayout(categoryPanel);
    categoryLayout->setContentsMargins(16, 16, 16, 16);
    categoryLayout->setSpacing(12);
    categoryLayout->addWidget(sectionHeading(QStringLiteral("Gemiddelde per categorie"), QStringLiteral("square.grid.2x2"), categoryPanel, 17));
    categoryRows = new QVBoxLayout;
    categoryRows->setSpacing(12);
    categoryLayout->addLayout(categoryRows);
    resultPanels.append(categoryPanel);

    grid = new PanelGrid(column);
    auto* questionPanel = new ResultsPanelFrame(grid);
    auto* questionLayout = new QVBoxLayout(questionPanel);
    questionLayout->setContentsMargins(16, 16, 16, 16);
    questionLayout->setSpacing(8);
    questionLayout->addWidget(sectionHeading(QStringLiteral("Opgaveanalyse"), QStringLiteral("chart.xyaxis.line"), questionPanel, 17));
    questionLayout->addWidget(note(QStringLiteral("N telt als nul in het totaal en blijft buiten de opgavestatistiek."), questionPanel));
    questionTable = new ResultsTableView(questionPanel);
    questionTable->setObjectName(QStringLiteral("results-question-table"));
    questionLayout->addWidget(questionTable);
    auto* studentPanel = new ResultsPanelFrame(grid);
    auto* studentLayout = new QVBoxLayout(studentPanel);
    studentLayout->setContentsMargins(16, 16, 16, 16);
    studentLayout->setSpacing(8);
    studentLayout->addWidget(sectionHeading(QStringLiteral("Leerlingresultaten"), QStringLiteral("person.2"), studentPanel, 17));
    studentLayout->addWidget(note(QStringLiteral("Totaalpunten en cijfers verschijnen zodra alle opgaven van een leerling zijn nagekeken."), studentPanel));
    noStudents = note(QStringLiteral("Geen leerlingen"), studentPanel);
    noStudents->setContentsMargins(0, 6, 0, 0);
    studentLayout->addWidget(noStudents);
    studentTable = new ResultsTableView(studentPanel);
    studentTable->setObjectName(QStringLiteral("results-student-table"));
    studentLayout->addWidget(studentTable);
    grid->add(questionPanel);
    grid->add(studentPanel);
    resultPanels.append(grid);

    // The order of the appends above is the order on the page.
    for (QWidget* panel : resultPanels)
        layout->addWidget(panel);
}

// Builds the panel with the grade method, the N-term and the actions. The field, the stepper and
// the calculated norm all end in setNorm, so a refused value is handled in one place.
QWidget* ResultsView::Parts::buildNormPanel(QWidget* parent)
{
    auto* panel = new ResultsPanelFrame(parent);
    panel->setObjectName(QStringLiteral("results-norm"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    normTitle = plainLabel({}, 17, QFont::DemiBold, panel);
    normSubtitle = plainLabel({}, 13, QFont::Normal, panel);
    makeSecondary(normSubtitle);
    titles->addWidget(normTitle);
    titles->addWidget(normSubtitle);
    layout->addLayout(titles);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    picker = new ResultsMethodPicker(panel);
    picker->setObjectName(QStringLiteral("results-method"));
    picker->onChoose = [this](ProvisionalGradeMethod method) {
        write(ResultsActions::withGradeMethod(context.document.project(), method), QStringLiteral("Normering wijzigen"));
    };
    row->addWidget(picker, 1);
    row->addWidget(plainLabel(QStringLiteral("N-term"), 13, QFont::Medium, panel));
    normField = new WorkspaceNumberField(QStringLiteral("N-term"), resultsNormRange, DigitRange{1, 2}, panel);
    normField->setObjectName(QStringLiteral("results-nterm"));
    normField->setLocale(DisplayNumbers::locale());
    normField->setStep(WorkStep::analysis);
    normField->setFixedWidth(76);
    // With `view` as context object Qt drops the connection when the view is destroyed, so the
    // lambda cannot run on a Parts that no longer exists.
    QObject::connect(normField, &WorkspaceNumberField::valueWritten, view, [this](double value) { setNorm(value); });
    row->addWidget(normField);
    normStepper = new NormStepper(panel);
    normStepper->stepped = [this](double value) { setNorm(value); };
    row->addWidget(normStepper);
    layout->addLayout(row);

    calculatedDivider = divider(panel);
    layout->addWidget(calculatedDivider);
    calculatedRow = new QWidget(panel);
    auto* calculated = new QHBoxLayout(calculatedRow);
    calculated->setContentsMargins(0, 0, 0, 0);
    calculated->setSpacing(12);
    calculatedLabel = new SymbolLabel(QStringLiteral("function"), calculatedRow);
    calculatedLabel->setToolTip(QStringLiteral("Berekend met het 90e percentiel van de volledige totaalscores."));
    useCalculated = new QPushButton(QStringLiteral("Gebruik berekende norm"), calculatedRow);
    useCalculated->setObjectName(QStringLiteral("results-use-calculated"));
    useCalculated->setDefault(true);
    makeProminent(useCalculated, ResultsLook::tint());
    QObject::connect(useCalculated, &QPushButton::clicked, view, [this] { useCalculatedNorm(); });
    calculated->addWidget(calculatedLabel);
    calculated->addStretch();
    calculated->addWidget(useCalculated);
    layout->addWidget(calculatedRow);
    layout->addWidget(divider(panel));

    auto* actions = new ActionArea(panel);
    statusButton = new ResultsPrimaryButton(QStringLiteral("Cijfers vastleggen"), QStringLiteral("checkmark.seal"), actions);
    statusButton->setObjectName(QStringLiteral("results-status"));
    QObject::connect(statusButton, &QAbstractButton::clicked, view, [this] { toggleFinalized(); });
    exportButton = new ResultsPrimaryButton(QStringLiteral("Excel exporteren…"), QStringLiteral("tablecells"), actions);
    exportButton->setObjectName(QStringLiteral("results-export"));
    // Tests canExport at the moment of the click as well, so the callback depends on the current
    // presentation and not only on the enabled state of the button. Without a callback nothing
    // happens.
    QObject::connect(exportButton, &QAbstractButton::clicked, view, [this] {
        if (page.canExport && context.exportExcel)
            context.exportExcel();
    });
    somtodayButton = new ResultsPrimaryButton(QStringLiteral("Cijfers invoeren in Somtoday…"),
                                              QStringLiteral("rectangle.and.pencil.and.ellipsis"), actions);
    somtodayButton->setObjectName(QStringLiteral("results-somtoday"));
    somtodayButton->setEnabled(false);
    setDisabledReason(somtodayButton, somtodayNotice);
    actions->add(statusButton);
    actions->add(exportButton);
    actions->add(somtodayButton);
    actions->finish();
    layout->addWidget(actions);

    auto* caption = plainLabel(somtodayNotice, 11, QFont::Normal, panel);
    caption->setWordWrap(true);
    makeSecondary(caption);
    layout->addWidget(caption);
    signInCheck = new QPushButton(QStringLiteral("KZW-aanmelding controleren (proef)…"), panel);
    signInCheck->setObjectName(QStringLiteral("results-sign-in-check"));
    signInCheck->setToolTip(QStringLiteral("Deze proef stopt vóór de docentomgeving en voert geen cijfers in."));
    // Asks for the grant again on the click, since the button may have been drawn while the grant
    // still held.
    QObject::connect(signInCheck, &QPushButton::clicked, view, [this] {
        if (context.account && context.account->hasSomtodayFeatureGrant()) {
            SomtodayAuthenticationPilotWindow::show(*context.account);
            return;
        }
        // The grant lasts minutes and ends unannounced: the button goes, and says why.
        render();
        // render has just hidden the button, but its text remains and serves as the title of the
        // alert.
        context.alerts.present(view->window(),
                               WindowAlert{signInCheck->text(),
                                           SomtodayTransferError(SomtodayTransferError::Case::accessUnavailable).errorDescription(),
                                           {WindowAlertButton{QStringLiteral("OK")}}},
                               {});
    });
    auto* signInRow = new QHBoxLayout;
    signInRow->addWidget(signInCheck);
    signInRow->addStretch();
    layout->addLayout(signInRow);
    return panel;
}

QWidget* ResultsView::Parts::buildSummaryPanel(QWidget* parent)
{
    // The panel copies the summary when clicked; its heading, indicator and text are only display.
    summary = new SummaryPanel(parent);
    summary->setObjectName(QStringLiteral("results-summary"));
    summary->onClick = [this] { copySummary(); };
    auto* layout = new QVBoxLayout(summary);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(9);
    auto* header = new QHBoxLayout;
    header->addWidget(sectionHeading(QStringLiteral("Klassamenvatting"), QStringLiteral("text.alignleft"), summary, 17));
    header->addStretch();
    copyIndicator = new SymbolLabel(QStringLiteral("doc.on.doc"), summary);
    header->addWidget(copyIndicator);
    layout->addLayout(header);
    summaryText = plainLabel({}, 14, QFont::Normal, summary);
    summaryText->setWordWrap(true);
    summaryText->setObjectName(QStringLiteral("results-summary-text"));
    summaryText->setTextInteractionFlags(Qt::NoTextInteraction);
    // Lets a click on the text reach the panel below it. The label would otherwise be the widget
    // under the pointer in the largest part of the panel.
    summaryText->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(summaryText);
    return summary;
}

// The one place where `page` is replaced. It reads the project and the template anew each time, so
// nothing has to be tracked about what changed.
void ResultsView::Parts::refresh()
{
    page = ResultsPresentation::derive(context.document.project(),
                                       context.preferences.stringValue(TokenTemplates::summaryKey), recognizing, context.locale);
    ++derivations;
    render();
}

// Copies `page` into the widgets and can be repeated at will, since it derives nothing and writes
// nothing to the document. It runs without refresh when only the account has changed or a typed
// norm was refused.
void ResultsView::Parts::render()
{
    const bool results = page.state == ResultsPresentation::State::results;
    noQuestions->setVisible(page.state == ResultsPresentation::State::noQuestions);
    failed->setVisible(page.state == ResultsPresentation::State::failed);
    for (QWidget* panel : resultPanels)
        panel->setVisible(results);
    // Outside the results state the panels keep their old contents but are hidden. The copy
    // feedback is dropped, so it does not reappear when results return; a timer still waiting then
    // finds nothing to end.
    if (!results) {
        copyFeedback.reset();
        return;
    }

    const ResultsNormPanel& norm = page.norm;
    normTitle->setText(norm.title);
    normSubtitle->setText(norm.subtitle);
    picker->setMethod(norm.method);
    picker->setAccessibleName(norm.title);
    // Field and stepper get the same number, so a step starts from the value the field shows.
    normField->setValue(norm.norm);
    normStepper->setValue(norm.norm);
    calculatedDivider->setVisible(norm.calculatedNorm.has_value());
    calculatedRow->setVisible(norm.calculatedNorm.has_value());
    calculatedLabel->set(norm.calculatedText, view->palette().color(QPalette::WindowText));
    useCalculated->setEnabled(norm.canUseCalculated);
    setDisabledReason(useCalculated, norm.useCalculatedReason);
    statusButton->setText(norm.statusTitle);
    statusButton->setSymbol(norm.statusSymbol);
    exportButton->setEnabled(page.canExport);
    exportButton->setToolTip(QStringLiteral("Het puntenblad met ingevulde scores."));
    setDisabledReason(exportButton, page.exportReason);
    // The button exists only for an account with the grant; a null account hides it.
    signInCheck->setVisible(context.account && context.account->hasSomtodayFeatureGrant());

    summaryText->setVisible(page.summary.has_value());
    summaryText->setText(page.summary.value_or(QString()));
    summary->setEnabled(page.summary.has_value());
    // Gives the reason only while there is no summary; nullopt takes an earlier reason away once
    // the class has one.
    setDisabledReason(summary, page.summary ? std::nullopt : std::optional<QString>(noSummaryReason));
    if (page.summary)
        summary->setAccessibleDescription(*page.summary);
    renderCopyIndicator();

    // Stops at the shorter list, so a presentation with fewer metrics than cards is not read past
    // its end.
    for (qsizetype i = 0; i < cards.size() && i < page.overview.size(); ++i)
        cards[i]->setMetric(page.overview[i]);
    // Has to follow the loop over resultPanels, which has just made this panel visible along with
    // the others.
    categoryPanel->setVisible(page.showsCategories);
    renderCategories();
    grid->setMinimumColumnWidth(page.minimumColumnWidth);
    questionTable->setTable(page.questions);
    // The note and the table exclude each other, so a class without students shows a line of text
    // instead of an empty table.
    noStudents->setVisible(page.report.students.isEmpty());
    studentTable->setVisible(!page.report.students.isEmpty());
    studentTable->setTable(page.students);
}

void ResultsView::Parts::renderCategories()
{
    // Most refreshes leave the categories alone. Returning here keeps the existing row widgets
    // instead of deleting and creating them each time.
    if (page.categories == shownCategories)
        return;
    shownCategories = page.categories;
    // takeAt gives up ownership, so each item has to be deleted here. A row is a nested layout:
    // its labels and bar are children of categoryPanel and not of the layout, so they are deleted
    // one by one before the layout itself, or they would stay visible on the panel.
    while (QLayoutItem* item = categoryRows->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        delete item->widget();
        delete item;
    }
    for (const ResultsCategoryRow& c : page.categories) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        auto* name = plainLabel(c.name, 13, QFont::Medium, categoryPanel);
        name->setFixedWidth(95);
        row->addWidget(name);
        if (c.fraction) {
            auto* bar = new ResultsBar(*c.fraction, categoryPanel);
            bar->setAccessibleName(c.name);
            row->addWidget(bar, 1);
        } else {
            // Without a fraction there is no bar, but the stretch takes its room, so the
            // percentage stays in line with the other rows.
            row->addStretch(1);
        }
        auto* percent = plainLabel(c.percentage, 13, QFont::Normal, categoryPanel);
        // The fixed widths of the name and the two number columns make separate row layouts line
        // up like a table.
        percent->setFixedWidth(65);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c.percentage == ResultsFormat::absent)
            makeSecondary(percent);
        row->addWidget(percent);
        auto* reviewed = plainLabel(c.reviewed, 13, QFont::Normal, categoryPanel);
        reviewed->setFixedWidth(110);
        reviewed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(reviewed);
        categoryRows->addLayout(row);
    }
}

// Apart from render so that a copy and the end of its timer can redraw the indicator alone. The
// accessible name of the whole panel changes too, because the panel is the button a screen reader
// announces.
void ResultsView::Parts::renderCopyIndicator()
{
    const bool copied = view->showsCopied();
    const QColor green = isDarkAppearance(view->palette()) ? QColor(48, 209, 88) : QColor(36, 138, 61);
    copyIndicator->set(copied ? QStringLiteral("Gekopieerd") : QStringLiteral("Kopieer samenvatting"),
                       copied ? green : secondary(view), copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    summary->setAccessibleName(copied ? QStringLiteral("Gekopieerd") : QStringLiteral("Kopieer samenvatting"));
}

void ResultsView::Parts::write(const Project& changed, const QString& actionName)
{
    // Takes the complete document value and replaces only the project, so the rest of the document
    // is written back as it was. The widgets are not touched here; the changed signal does that
    // through refresh.
    MarkingDocument value = context.document.value();
    value.project = changed;
    context.document.write(value, actionName);
}

// The common end of the field, the stepper and the calculated norm. withNorm decides whether the
// value is accepted and returns nothing for a refused one, in which case the document is not
// written.
void ResultsView::Parts::setNorm(double norm)
{
    if (const auto changed = ResultsActions::withNorm(context.document.project(), norm))
        write(*changed, QStringLiteral("N-term wijzigen"));
    else
        render(); // a refused value: the field shows the stored N-term again
}

void ResultsView::Parts::useCalculatedNorm()
{
    const Project& project = context.document.project();
    switch (ResultsActions::useCalculatedNorm(project, page)) {
    case ResultsActions::Decision::none:
        return;
    case ResultsActions::Decision::apply:
        // The decision to apply or confirm rests on a calculated norm being present, so the
        // optional is read without a test.
        setNorm(*page.norm.calculatedNorm);
        return;
    case ResultsActions::Decision::confirm: {
        if (normPending)
            return;
        normPending = true;
        // Copied before the question opens: a change of the document meanwhile would replace
        // `page`, and the teacher's answer belongs to the norm that was on offer.
        const double pending = *page.norm.calculatedNorm;
        // The view can be destroyed while the question is open, and this object with it. After the
        // answer nothing of Parts may be used, normPending included, until the guard has been
        // tested.
        const QPointer<ResultsView> guard(view);
        const bool confirmed = context.alerts.confirm(view->window(), ResultsActions::normConfirmationTitle,
                                                      ResultsActions::normConfirmationMessage,
                                                      ResultsActions::normConfirmationButton);
        if (!guard)
            return;
        // Reset after either answer, so a refusal does not block the next click.
        normPending = false;
        if (confirmed)
            setNorm(pending);
        return;
    }
    }
}

// Makes the grades final or provisional again. Going back to provisional is written at once;
// making them final asks first when ResultsActions calls for it.
void ResultsView::Parts::toggleFinalized()
{
    const Project& project = context.document.project();
    const bool finalized = ResultsActions::gradesFinalized(project);
    if (!finalized && ResultsActions::toggleFinalized(project) == ResultsActions::Decision::confirm) {
        const QPointer<ResultsView> guard(view);
        const bool confirmed = context.alerts.confirm(view->window(), ResultsActions::finalizeConfirmationTitle,
                                                      ResultsActions::finalizeConfirmationMessage,
                                                      ResultsActions::finalizeConfirmationButton);
        // The guard comes first, because with the view gone there is nothing left to write
        // through.
        if (!guard || !confirmed)
            return;
    }
    // Reads the project again, since it may have changed while the question was open; writing the
    // earlier one would undo that change. The new flag is the opposite of the one read at the
    // start.
    write(ResultsActions::withGradesFinalized(context.document.project(), !finalized),
          finalized ? QStringLiteral("Cijfers voorlopig maken") : QStringLiteral("Cijfers vastleggen"));
}

void ResultsView::Parts::copySummary()
{
    // copyText is never empty here, because the constructor puts systemCopy in its place. A failed
    // copy leaves the indicator as it was.
    if (!page.summary || !context.copyText(*page.summary))
        return;
    // The new id marks this copy as the current one. If copy 1 is followed by copy 2 within 1600
    // ms, a late call for id 1 finds id 2 and leaves the newer feedback in place.
    copyFeedback = CopyFeedback{*page.summary, ++nextCopyId};
    copyTimer.cancel();
    const quint64 id = copyFeedback->id;
    const QPointer<ResultsView> guard(view);
    // The guard is tested before any member is read, since the other two tests already need a
    // living Parts.
    copyTimer = context.clock.after(copyFeedbackTime, [this, guard, id] {
        if (!guard || !copyFeedback || copyFeedback->id != id)
            return;
        copyFeedback.reset();
        renderCopyIndicator();
    });
    // Shows "Gekopieerd" now; the timer's callback draws the usual text again after 1.6 seconds.
    renderCopyIndicator();
}

} // namespace zv
