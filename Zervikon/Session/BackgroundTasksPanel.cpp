/*
 * Shows the registry's rows and the recent cloud batches or, when there are neither, a message
 * about the last outcome, inside a floating window. Changes of the entries, the last outcome and
 * the batch jobs all lead to the same rebuild(), which matches row widgets to entries by id,
 * remakes the batch rows and picks one of two stacked pages. What a row says comes from
 * BackgroundTasksPanelModel, and its button sends the id back to the registry's stop(). The window
 * class implements the registry's Panel interface, so makeBackgroundTasksPanel() can serve as its
 * panel factory.
 */
#include "Zervikon/Session/BackgroundTasksPanel.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/CloudRun/CloudBatchHistoryRow.h"
#include "Zervikon/Chrome/DisabledReason.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

// The palette's placeholder colour serves as the muted ink of side texts and icons.
QColor secondaryInk(const QWidget* w) { return w->palette().color(QPalette::PlaceholderText); }

void setSecondary(QLabel* label)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, secondaryInk(label));
    label->setPalette(pal);
}

// The font is taken by value, so the caller's own font stays as it is.
QFont scaled(QFont f, double factor, bool bold = false)
{
    f.setPointSizeF(f.pointSizeF() * factor);
    f.setBold(bold);
    return f;
}

// A label cut to one line with an ellipsis.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // The whole text is kept apart, because the label's own text is the shortened one and cannot
    // be widened again. The tooltip shows it in full.
    void setFullText(const QString& text)
    {
        full_ = text;
        setToolTip(text);
        refit();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        refit();
    }
    // A small fixed minimum width lets the layout squeeze the label. The hint of its text would
    // otherwise keep the row as wide as the name.
    QSize minimumSizeHint() const override { return QSize(20, QLabel::minimumSizeHint().height()); }

private:
    void refit() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
    QString full_;
};

} // namespace

BackgroundTaskRow::BackgroundTaskRow(BackgroundTasks& tasks, const QUuid& id, QWidget* parent)
    : QWidget(parent), tasks_(tasks), id_(id)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);

    icon_ = new QLabel(this);
    icon_->setFixedWidth(20);
    icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(icon_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(5);
    title_ = new QLabel(this);
    title_->setFont(scaled(font(), 1.0, true));
    title_->setWordWrap(true);
    project_ = new ElidedLabel(this);
    project_->setFont(scaled(font(), 0.85));
    // Names are shown literally; the label would otherwise guess the format and could read a name
    // with tags as rich text.
    project_->setTextFormat(Qt::PlainText);
    setSecondary(project_);
    line_ = new QLabel(this);
    line_->setFont(scaled(font(), 0.95));
    line_->setTextFormat(Qt::PlainText);
    line_->setWordWrap(true);
    setSecondary(line_);
    // Bar and percentage sit in a widget of their own, so that they form one line of the column.
    progressRow_ = new QWidget(this);
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    bar_ = new QProgressBar(progressRow_);
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(8);
    percent_ = new QLabel(progressRow_);
    // Fixed-pitch digits keep the bar beside them from shifting as the percentage counts up.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF() * 0.85);
    percent_->setFont(digits);
    setSecondary(percent_);
    progress->addWidget(bar_, 1, Qt::AlignVCenter);
    progress->addWidget(percent_, 0, Qt::AlignVCenter);
    column->addWidget(title_);
    column->addWidget(project_);
    column->addWidget(line_);
    column->addWidget(progressRow_);
    layout->addLayout(column, 1);

    stop_ = new QToolButton(this);
    stop_->setAutoRaise(true);
    stop_->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), secondaryInk(this)));
    stop_->setIconSize(QSize(16, 16));
    stop_->setAccessibleName(QStringLiteral("Stop"));
    stop_->setCursor(Qt::ArrowCursor);
    layout->addWidget(stop_, 0, Qt::AlignTop);
    // The row passes on only its id and changes nothing itself. The registry finds the action, and
    // the row changes when the producer reports a new state.
    connect(stop_, &QToolButton::clicked, this, [this] { tasks_.stop(id_); });
}

QWidget* BackgroundTaskRow::stopButton() const { return stop_; }

// Runs again for each rebuild on the same widget, so it sets both sides of each choice; a
// percentage hidden earlier, for example, is shown again once a fraction is known.
void BackgroundTaskRow::set(const BackgroundTasksPanelModel::Row& row)
{
    row_ = row;
    icon_->setPixmap(Symbols::pixmap(row.symbol, 18, secondaryInk(this), devicePixelRatioF()));
    title_->setText(row.title);
    // The constructor made this label an ElidedLabel, which the cast relies on.
    static_cast<ElidedLabel*>(project_)->setFullText(row.projectName);
    line_->setVisible(row.line.has_value());
    line_->setText(row.line.value_or(QString()));
    if (row.fraction) {
        // A thousand steps move the bar more finely than whole percents: 0.256 becomes 256.
        bar_->setRange(0, 1000);
        bar_->setValue(qRound(*row.fraction * 1000));
        percent_->setText(row.percent);
        percent_->setVisible(true);
    } else {
        bar_->setRange(0, 0); // indeterminate
        percent_->setVisible(false);
    }
    stop_->setVisible(row.showsStop);
    stop_->setEnabled(row.stopEnabled);
    stop_->setToolTip(row.stopHelp);
    setDisabledReason(stop_, row.stopDisabledReason);
}

BackgroundTasksPanel::BackgroundTasksPanel(BackgroundTasks& tasks, CloudBatchRunner* runner, QWidget* parent)
    : QWidget(parent), tasks_(tasks), runner_(runner ? *runner : CloudBatchRunner::shared())
{
    // The order of adding fixes the page numbers: 0 is the list and 1 the empty state.
    // showsEmptyState() and rebuild() rely on them.
    stack_ = new QStackedLayout(this);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll);
    auto* outer = new QVBoxLayout(list_);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(10);
    auto* card = new QFrame(list_);
    card->setObjectName(QStringLiteral("taskCard"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    QPalette cardPalette = card->palette();
    // The card takes the palette's base colour, to stand out from the window colour around it.
    cardPalette.setColor(QPalette::Window, palette().color(QPalette::Base));
    card->setPalette(cardPalette);
    listLayout_ = new QVBoxLayout(card);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    outer->addWidget(card);
    batches_ = new QWidget(list_);
    batchLayout_ = new QVBoxLayout(batches_);
    batchLayout_->setContentsMargins(4, 0, 4, 0);
    // The header stays item 0 of this layout: rebuild() clears from item 1 on, and batchCount()
    // subtracts it.
    auto* header = new QLabel(BackgroundTasksPanelModel::recentBatchesHeader(), batches_);
    header->setFont(scaled(font(), 0.9, true));
    setSecondary(header);
    batchLayout_->addWidget(header);
    outer->addWidget(batches_);
    // Takes up the spare height, so that a short list stays at the top.
    outer->addStretch(1);
    scroll->setWidget(list_);
    stack_->addWidget(scroll);

    auto* empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(empty);
    // Equal stretches here and at the end centre the message vertically.
    emptyLayout->addStretch(1);
    emptyIcon_ = new QLabel(empty);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyTitle_ = new QLabel(empty);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyTitle_->setWordWrap(true);
    emptyTitle_->setFont(scaled(font(), 1.25, true));
    emptyLayout->addWidget(emptyIcon_);
    emptyLayout->addSpacing(6);
    emptyLayout->addWidget(emptyTitle_);
    emptyDetail_ = new QLabel(empty);
    emptyDetail_->setObjectName(QStringLiteral("background-tasks-outcome-detail"));
    emptyDetail_->setAlignment(Qt::AlignCenter);
    emptyDetail_->setWordWrap(true);
    emptyDetail_->setTextFormat(Qt::PlainText);
    emptyDetail_->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addSpacing(4);
    emptyLayout->addWidget(emptyDetail_);
    emptyLayout->addStretch(1);
    stack_->addWidget(empty);

    connect(&tasks_, &BackgroundTasks::entriesChanged, this, &BackgroundTasksPanel::rebuild);
    connect(&tasks_, &BackgroundTasks::lastOutcomeChanged, this, &BackgroundTasksPanel::rebuild);
    connect(&runner_, &CloudBatchRunner::jobsChanged, this, &BackgroundTasksPanel::rebuild);
    // The signals tell only of later changes, so the current state is drawn here, after all the
    // widgets it touches exist.
    rebuild();
}

bool BackgroundTasksPanel::showsEmptyState() const { return stack_->currentIndex() == 1; }
QString BackgroundTasksPanel::emptyTitle() const { return emptyTitle_->text(); }
// isHidden() reads the label's own flag, so the answer holds even while the panel is not on
// screen; isVisible() would depend on the parents.
QString BackgroundTasksPanel::emptyDetail() const { return emptyDetail_->isHidden() ? QString() : emptyDetail_->text(); }
BackgroundTaskRow* BackgroundTasksPanel::row(const QUuid& id) const { return rows_.value(id); }
int BackgroundTasksPanel::batchCount() const { return batchLayout_->count() - 1; }

// Brings the widgets in line with the registry and the runner: drop rows whose task is gone,
// update or add the others in order, remake the batches, then choose the page.
void BackgroundTasksPanel::rebuild()
{
    const auto& entries = tasks_.entries();
    const auto recent = BackgroundTasksPanelModel::recentBatches(runner_.jobs());

    // Rows stay in place while they update; new ones join in the registry's order.
    QSet<QUuid> live;
    for (const auto& e : entries)
        live.insert(e.id);
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!live.contains(it.key())) {
            // Deletion waits for the event loop, because this can run inside a click on the row's
            // own stop button: the stop action may remove the task, whose signal leads straight
            // here.
            it.value()->deleteLater();
            listLayout_->removeWidget(it.value());
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    int index = 0;
    for (const auto& e : entries) {
        // A new id gets a null entry here, and the reference lets the new widget be stored in it
        // directly.
        BackgroundTaskRow*& r = rows_[e.id];
        if (!r)
            r = new BackgroundTaskRow(tasks_, e.id, list_);
        r->set(BackgroundTasksPanelModel::row(e));
        // A new row has index -1 and is inserted too. When the first of three rows was dropped,
        // the others already stand at 0 and 1, so nothing moves.
        if (listLayout_->indexOf(r) != index) {
            listLayout_->removeWidget(r);
            listLayout_->insertWidget(index, r);
        }
        ++index;
    }
    // The card is hidden without rows; it would otherwise show as an empty frame above the
    // batches.
    listLayout_->parentWidget()->setVisible(!entries.isEmpty());

    // Batch rows are not matched by id but made anew each time. Taking item 1 moves the next one
    // up, until only the header is left.
    while (batchLayout_->count() > 1) {
        QLayoutItem* item = batchLayout_->takeAt(1);
        if (item->widget())
            item->widget()->deleteLater();
        // takeAt() hands over the layout item, which is separate from the widget it holds; both
        // have to be released.
        delete item;
    }
    for (const auto& job : recent)
        batchLayout_->addWidget(new CloudBatchHistoryRow(job, batches_));
    batches_->setVisible(!recent.isEmpty());

    // Either kind of content is enough for the list page; the last outcome is shown only when both
    // are missing.
    if (!entries.isEmpty() || !recent.isEmpty()) {
        stack_->setCurrentIndex(0);
        return;
    }
    const auto state = BackgroundTasksPanelModel::emptyState(tasks_.lastOutcome());
    emptySymbol_ = state.symbol;
    emptyIcon_->setPixmap(Symbols::pixmap(state.symbol, 44, secondaryInk(this), devicePixelRatioF()));
    emptyTitle_->setText(state.title);
    const std::optional<QString>& detail = tasks_.lastOutcomeDetail();
    emptyDetail_->setText(detail.value_or(QString()));
    // An empty detail counts as none, so it leaves no blank line under the title.
    emptyDetail_->setHidden(!detail || detail->isEmpty());
    stack_->setCurrentIndex(1);
}

namespace {

// The floating panel window: above the app's windows, hidden while the app is in the background,
// never activating the app when it comes to the front.
class PanelWindow final : public BackgroundTasks::Panel {
public:
    explicit PanelWindow(BackgroundTasks& tasks)
    {
        // Without a parent the window belongs to no project window and is not destroyed with one;
        // this class deletes it.
        window_ = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                           Qt::WindowCloseButtonHint);
        window_->setObjectName(QStringLiteral("background-tasks-panel"));
        window_->setWindowTitle(QStringLiteral("Achtergrondtaken"));
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new BackgroundTasksPanel(tasks, nullptr, window_));
        window_->resize(400, 265);
        window_->setMinimumSize(315, 185);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Half of the 400 by 265 size is subtracted, so that the panel opens in the middle of
            // the usable screen area.
            window_->move(area.center() - QPoint(200, 132));
        }
        // The window is the connection's context, so the callback ends with it. As the destructor
        // deletes the window, the captured `this` stays valid for as long as the callback can run.
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, window_, [this](Qt::ApplicationState state) {
            if (!window_)
                return;
            if (state == Qt::ApplicationActive) {
                // Only a panel that was hidden along with the app comes back; one closed by the
                // user stays closed.
                if (hiddenByDeactivation_)
                    window_->show();
                hiddenByDeactivation_ = false;
            } else if (state == Qt::ApplicationInactive && window_->isVisible() && !window_->isActiveWindow()) {
                // Only when no window of the app is active any more.
                if (!QApplication::activeWindow()) {
                    hiddenByDeactivation_ = true;
                    window_->hide();
                }
            }
        });
        // The app's registry is never deleted, so the destructor of the panel it owns would not
        // run. The window is therefore destroyed here, while the application object still exists,
        // and the calls below then find a null pointer.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window_, [this] { delete window_.data(); });
    }
    ~PanelWindow() override { delete window_.data(); }

    // A panel hidden along with the app still counts as visible, so togglePanel() closes it in
    // that state.
    bool isVisible() const override { return window_ && (window_->isVisible() || hiddenByDeactivation_); }
    void close() override
    {
        // Clearing the mark keeps a panel closed in the background from reappearing when the app
        // becomes active.
        hiddenByDeactivation_ = false;
        if (window_)
            window_->hide();
    }
    void orderFront() override
    {
        if (!window_)
            return;
        hiddenByDeactivation_ = false;
        window_->show();
        // Showing a window that is visible already does not change its place in the stack, so it
        // is raised as well.
        window_->raise();
    }

    QPointer<QWidget> window_;
    // True from the moment the app's deactivation hides the window until the app is active again
    // or the panel is closed or brought to the front.
    bool hiddenByDeactivation_ = false;
};

} // namespace

std::unique_ptr<BackgroundTasks::Panel> makeBackgroundTasksPanel(BackgroundTasks& tasks)
{
    return std::make_unique<PanelWindow>(tasks);
}

} // namespace zv
