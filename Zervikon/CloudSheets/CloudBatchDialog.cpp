/*
 * Lays out a sheet whose controls mirror one state object. A click calls a setter on that state,
 * the state signals a change, and the refresh copies the result back into the widgets. The row
 * list and the preparation area are expensive to rebuild, so each remembers a string key and is
 * built anew only when that key changes; otherwise just the check marks are brought into line.
 * Preview images are decoded on a worker pool and handed back through queued calls. Showing the
 * sheet starts the state's work, and closing or destroying it cancels that work.
 */
#include "Zervikon/CloudSheets/CloudBatchDialog.h"
#include "Zervikon/Model/DisplayNumbers.h"

#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Chrome/ProminentButton.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/CloudSheets/CloudQuotaBar.h"
#include "Zervikon/CloudRun/CloudSheetParts.h"
#include "Zervikon/CloudRun/CloudTextStyles.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/WorkStep.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

namespace Style = CloudTextStyle;
using CloudSheetParts::secondaryColor;

// Other widths are derived from this one. With two column margins of 24 the content is 650 - 48 =
// 602 wide, and that 48 returns as a literal in the image and exclusion widths, so change them
// together.
constexpr int sheetWidth = 650;
constexpr int listHeight = 130;
constexpr int batchPreviewHeight = 235;
// An upper limit, unlike the two fixed heights above: a short list of exclusions gets less.
constexpr int exclusionsMaxHeight = 90;

QLabel* batchText(const QString& content, QWidget* parent, double scale, QFont::Weight weight = QFont::Normal,
                  bool secondary = false)
{
    QLabel* label = secondary ? CloudSheetParts::secondaryText(content, parent) : CloudSheetParts::text(content, parent);
    Style::apply(label, scale, weight);
    return label;
}

// Texts from the project shown on buttons and check boxes: an ampersand stays an ampersand.
QString literal(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// A scroll view on the faint rounded background of the sheet's lists.
class ListBackground final : public QWidget {
public:
    explicit ListBackground(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Derived from the text colour at 4.5% opacity, so the background follows a light or dark
        // palette by itself.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.045);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Takes over the content widget: setWidget makes it a child of the scroll area, which is why
// callers create it without a parent.
QScrollArea* listScroll(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // Has to follow setWidget, because QScrollArea switches the background fill of its widget on
    // at that moment and would cover the rounded background.
    content->setAutoFillBackground(false);
    return scroll;
}

// A wrapping label that toggles its check box when clicked.
class CheckText final : public QLabel {
public:
    CheckText(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(parent), box_(box)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setText(text);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The box may be deleted before this label, hence the guarded pointer. toggle() emits
        // toggled but not clicked, so a box used with this label must listen to toggled.
        if (event->button() == Qt::LeftButton && box_ && box_->isEnabled())
            box_->toggle();
    }

private:
    QPointer<QCheckBox> box_;
};

// The images of a preparation: per item its title, then every image fitted into the width,
// decoded and scaled off the UI thread; an image whose bytes do not decode is left out.
class BatchPreviewList final : public QWidget {
public:
    // All titles and labels are created here in item order before a job starts, so the order in
    // which decoding finishes has no effect on the order on the sheet.
    BatchPreviewList(const CloudBatchPreparation& preparation, int width, CloudBatchDialog* dialog, QWidget* parent)
        : QWidget(parent), dialog_(dialog)
    {
        setObjectName(QStringLiteral("cloud-batch-previews"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(14);
        // The byte array is implicitly shared, so a job holds the image data without copying it
        // and keeps it alive even if the preparation is replaced meanwhile.
        struct Job {
            QPointer<QLabel> label;
            QByteArray data;
        };
        QList<Job> jobs;
        for (const CloudBatchPreparedItem& item : preparation.items()) {
            QLabel* title = batchText(item.localTitle, this, Style::headline, QFont::DemiBold);
            title->setObjectName(QStringLiteral("cloud-batch-preview-title"));
            layout->addWidget(title);
            for (const CloudAssessmentPayload::Image& image : item.prepared.previewPages()) {
                auto* label = new QLabel(this);
                label->setObjectName(QStringLiteral("cloud-batch-preview-image"));
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // The height that keeps the proportions: an image of 1132 by 800 in a width of 566
                // gets 566 * 800 / 1132 = 400. The test prevents a division by zero. Once decoded,
                // the pixmap's own height replaces this value.
                if (image.width > 0 && image.height > 0)
                    label->setFixedHeight(int(double(width) * double(image.height) / double(image.width)));
                // A hidden label takes no room in the layout, so an image that fails to decode
                // leaves no empty frame.
                label->hide();
                layout->addWidget(label);
                jobs.append({label, image.data});
            }
        }
        layout->addStretch(1);
        // Read here because a worker thread must not query a widget; the jobs receive it as a
        // plain number.
        const qreal ratio = devicePixelRatioF();
        QPointer<BatchPreviewList> self(this);
        // Counts jobs rather than successes. With three images of which one fails, it still
        // reaches 0 while shown_ stops at 2. Both counters change on the UI thread alone, so they
        // need no lock.
        pending_ = int(jobs.size());
        for (const Job& job : jobs)
            WorkPool::shared().start([self, label = job.label, data = job.data, width, ratio] {
                QBuffer buffer;
                buffer.setData(data);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                QImage image;
                // The size comes from the image header, before any pixels are decoded. If the
                // format does not report one, the image is read at full size.
                const QSize size = reader.size();
                if (size.isValid() && size.width() > 0) {
                    // Decodes straight to device pixels, which saves memory on large scans. For
                    // width 566 at ratio 2, a source of 2264 by 1600 becomes 1132 by 800. The
                    // minimum of 1 keeps a very flat image from being scaled to height 0.
                    const int w = int(width * ratio);
                    reader.setScaledSize(QSize(w, std::max(1, int(double(w) * size.height() / size.width()))));
                }
                image = reader.read();
                // Posted to the application object and not to the list, since the list can be
                // destroyed on the UI thread while this worker runs. Whether it still exists is
                // tested only once the call arrives there.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, label, image] {
                        // The list was replaced or the sheet is gone: the result is dropped, and
                        // this list no longer reports previewsDecoded.
                        if (!self)
                            return;
                        if (label && !image.isNull()) {
                            // The worker delivers a QImage; the conversion waits until here
                            // because QPixmap belongs to the GUI thread.
                            QPixmap pixmap = QPixmap::fromImage(image);
                            pixmap.setDevicePixelRatio(self->devicePixelRatioF());
                            label->setPixmap(pixmap);
                            // Back from device pixels to points: 800 pixels at ratio 2 give a
                            // label 400 high.
                            label->setFixedHeight(int(pixmap.height() / pixmap.devicePixelRatio()));
                            label->show();
                            ++self->shown_;
                        }
                        // Counted down for failed images too, otherwise one unreadable image would
                        // hold the signal back forever.
                        if (--self->pending_ == 0 && self->dialog_)
                            Q_EMIT self->dialog_->previewsDecoded();
                    },
                    Qt::QueuedConnection);
            });
        // Without images no job will report, so the signal is sent from here. It is queued so that
        // it arrives after the constructor and the refresh around it have returned, as it does for
        // decoded images.
        if (jobs.isEmpty() && dialog_)
            QMetaObject::invokeMethod(
                this, [self] { if (self && self->dialog_) Q_EMIT self->dialog_->previewsDecoded(); }, Qt::QueuedConnection);
    }
    int shown() const { return shown_; }

private:
    QPointer<CloudBatchDialog> dialog_;
    int pending_ = 0;
    int shown_ = 0;
};

void clearArea(QLayout* layout)
{
    // takeAt only detaches an item, so it is deleted at the end of each round. A nested layout is
    // its own item and is therefore emptied before that delete.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, which lets a signal handler of this widget that
            // is still running finish. Until then the widget exists, so it is hidden at once to
            // keep old and new content from showing together.
            w->hide();
            w->deleteLater();
        }
        if (QLayout* l = item->layout())
            clearArea(l);
        delete item;
    }
}

} // namespace

CloudBatchDialog::CloudBatchDialog(CloudAssessmentRun::Mode mode, Project project, CloudAssessmentClient client,
                                   CloudBatchRunner::Callbacks callbacks, GradingMethod defaultGradingMethod,
                                   std::function<void()> onEnqueued, std::optional<CloudBatchDialogState::Services> services,
                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cloud-batch-dialog"));
    setWindowTitle(CloudAssessmentRun::title(mode));
    const WorkStep step = CloudAssessmentRun::step(mode);
    applyWorkspaceTheme(this, step);
    state_ = std::make_unique<CloudBatchDialogState>(mode, std::move(project), std::move(client), std::move(callbacks),
                                                     defaultGradingMethod, std::move(onEnqueued), std::move(services));
    // The controls do not update each other; they call the state and are redrawn through this
    // connection. The refresh uses nearly every control unchecked, so the state must not signal
    // before the constructor has built them.
    connect(state_.get(), &CloudBatchDialogState::changed, this, &CloudBatchDialog::refresh);
    // accept() ends in done(), so a dismissal asked for by the state also passes through the
    // cancel there.
    connect(state_.get(), &CloudBatchDialogState::dismissRequested, this, &QDialog::accept);

    // The sheet is 650 points wide and as high as its content.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Ties the dialog to its size hint: it grows and shrinks as the preparation area and the
    // notices come and go, and the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* sheet = new QWidget(this);
    sheet->setFixedWidth(sheetWidth);
    outer->addWidget(sheet);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    // Title and description.
    column->addWidget(CloudSheetParts::symbolLabel(QStringLiteral("cloud"), CloudAssessmentRun::title(mode),
                                                   palette().color(QPalette::WindowText), this, Style::title2, true));
    column->addWidget(batchText(mode == CloudAssessmentRun::Mode::linking
                                    ? QStringLiteral("Kies de bronnen en pagina’s. Bestaande kaders zijn niet nodig; de "
                                                     "uiteindelijke afbeeldingen worden lokaal op persoonsgegevens "
                                                     "gecontroleerd.")
                                    : QStringLiteral("Kies opgaven voor alle leerlingen, of leerlingen met al hun opgaven."),
                                this, 1.0, QFont::Normal, true));

    // Selection: the tab picker with the select-all button, and the list.
    auto* selection = new QVBoxLayout;
    selection->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    QList<ToolbarModeOption> tabOptions;
    for (Tab tab : state_->offeredTabs())
        tabOptions.append({CloudBatchDialogState::title(tab), {}});
    tabs_ = new RoundedModePicker(QStringLiteral("Selectie"), tabOptions, this);
    tabs_->setAccessibleName(QStringLiteral("Selectie"));
    tabs_->setSelectionTint(accent(step));
    connect(tabs_, &RoundedModePicker::picked, this, [this](int index) {
        // The picker reports a position, which is looked up in the same list that supplied its
        // options. Adding or reordering options elsewhere would break this mapping.
        const QList<Tab> offered = state_->offeredTabs();
        if (index >= 0 && index < offered.size())
            state_->setTab(offered[index]);
    });
    header->addWidget(tabs_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    selectAll_ = new QPushButton(this);
    // Push buttons in a QDialog are auto-default and would take over the Enter key when focused.
    // Switching that off leaves Enter to the send button.
    selectAll_->setAutoDefault(false);
    connect(selectAll_, &QPushButton::clicked, this, [this] { state_->toggleSelectAll(); });
    header->addWidget(selectAll_, 0, Qt::AlignVCenter);
    selection->addLayout(header);
    auto* listBackground = new ListBackground(this);
    auto* listFrame = new QVBoxLayout(listBackground);
    listFrame->setContentsMargins(0, 0, 0, 0);
    rows_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(10, 10, 10, 10);
    rowsLayout_->setSpacing(7);
    QScrollArea* rowsScroll = listScroll(rows_, listBackground);
    rowsScroll->setObjectName(QStringLiteral("cloud-batch-rows"));
    listFrame->addWidget(rowsScroll);
    listBackground->setFixedHeight(listHeight);
    selection->addWidget(listBackground);
    column->addLayout(selection);

    // Grading style.
    if (mode != CloudAssessmentRun::Mode::linking) {
        auto* styleRow = new QHBoxLayout;
        styleRow->setSpacing(10);
        styleRow->addWidget(batchText(QStringLiteral("Zervikstijl"), this, 1.0));
        // Stays null in linking mode, which is why the refresh tests it before use.
        style_ = new RoundedModePicker(QStringLiteral("Zervikstijl"),
                                       {{QStringLiteral("Deductie"), {}}, {QStringLiteral("Additief"), {}}}, this);
        style_->setAccessibleName(QStringLiteral("Zervikstijl"));
        style_->setSelectionTint(accent(step));
        connect(style_, &RoundedModePicker::picked, this, [this](int index) {
            // Position 1 is additive and anything else deductive; the refresh maps the style back
            // the same way.
            state_->setStyle(index == 1 ? GradingMethod::additive : GradingMethod::deductive);
        });
        styleRow->addWidget(style_);
        styleRow->addStretch(1);
        column->addLayout(styleRow);
    }

    // The preparation area, rebuilt with the state.
    area_ = new QWidget(this);
    areaLayout_ = new QVBoxLayout(area_);
    areaLayout_->setContentsMargins(0, 0, 0, 0);
    areaLayout_->setSpacing(12);
    column->addWidget(area_);

    providerNotice_ = batchText(
        QStringLiteral("Deze afbeeldingen gaan naar de EU-API van OpenAI. We vragen geen blijvende "
                       "API-antwoordgeschiedenis (store:false). Voor misbruik- en veiligheidscontrole kan OpenAI inhoud "
                       "standaard tot 30 dagen bewaren, en langer bij wettelijke of veiligheidsuitzonderingen. Dit is "
                       "geen Zero Data Retention. Controleer de beelden vóór verzending op persoonsgegevens."),
        this, Style::caption, QFont::Normal, true);
    // Decided once, when the sheet is built; the refresh does not touch it again.
    providerNotice_->setVisible(!state_->client().isLocalTest);
    column->addWidget(providerNotice_);
    notReleased_ = batchText(QStringLiteral("Cloudverwerking is nog niet vrijgegeven."), this, Style::callout,
                             QFont::Normal, true);
    column->addWidget(notReleased_);
    error_ = batchText(QString(), this, 1.0, QFont::Normal, true);
    error_->setObjectName(QStringLiteral("cloud-batch-error"));
    column->addWidget(error_);
    column->addWidget(CloudSheetParts::divider(this));

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Annuleer"), this);
    cancel_->setAutoDefault(false);
    // The platform's cancel key, usually Escape, presses this button; reject() then reaches done()
    // like the other ways of closing.
    cancel_->setShortcut(QKeySequence::Cancel);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel_);
    start_ = new QPushButton(QStringLiteral("Verstuur batch"), this);
    start_->setDefault(true);
    makeProminent(start_, accent(step));
    connect(start_, &QPushButton::clicked, this, [this] { state_->enqueue(); });
    footer->addWidget(start_);
    column->addLayout(footer);

    // Comes last because it fills the rows and sets texts, visibility and enabled states on
    // controls created above.
    refresh();
}

// Covers a sheet destroyed without being closed. After a normal close this is a second cancel(),
// so that call has to tolerate being repeated.
CloudBatchDialog::~CloudBatchDialog()
{
    if (state_)
        state_->cancel();
}

void CloudBatchDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event again when a hidden sheet reappears, so appear() can be called more
    // than once in the life of the sheet.
    state_->appear();
}

void CloudBatchDialog::done(int result)
{
    // Accepting, rejecting and closing the window come together here. The state is cancelled
    // before the base class hides the sheet and announces the result.
    state_->cancel();
    QDialog::done(result);
}

void CloudBatchDialog::refresh()
{
    const CloudBatchDialogState& s = *state_;
    const QList<Tab> offered = s.offeredTabs();
    tabs_->setSelectedIndex(int(offered.indexOf(s.tab())));
    if (style_)
        style_->setSelectedIndex(s.style() == GradingMethod::additive ? 1 : 0);
    selectAll_->setText(s.allSelected() ? QStringLiteral("Deselecteer alles") : QStringLiteral("Selecteer alles"));
    rebuildRows();
    rebuildPreparationArea();
    // While the preparation runs the permission may still be unsettled, so the notice waits until
    // it has ended without one.
    notReleased_->setVisible(!s.serverPermits() && !s.preparing());
    error_->setVisible(bool(s.error()));
    error_->setText(s.error().value_or(QString()));
    start_->setEnabled(s.canStart());
}

// Works in two steps: build the check boxes when the tab differs, then compare their marks with
// the state on every refresh. Ticking a row thus keeps the boxes, the scroll position and the
// focus.
void CloudBatchDialog::rebuildRows()
{
    const CloudBatchDialogState& s = *state_;
    const QString key = CloudBatchDialogState::rawValue(s.tab());
    if (key != rowsKey_) {
        rowsKey_ = key;
        clearArea(rowsLayout_);
        const auto add = [this](const QString& title, std::function<void(bool)> set) {
            auto* box = new QCheckBox(literal(title), rows_);
            box->setObjectName(QStringLiteral("cloud-batch-row"));
            // clicked reacts to the user only. The setChecked calls further down emit toggled but
            // not clicked, so copying the state into the boxes does not write back to it.
            connect(box, &QCheckBox::clicked, this, [set = std::move(set)](bool checked) { set(checked); });
            rowsLayout_->addWidget(box);
        };
        CloudBatchDialogState* state = state_.get();
        switch (s.tab()) {
        case Tab::questions:
            // The handlers hold the number or id by value, because the loop variable is gone by
            // the time a box is clicked.
            for (const Question& q : s.project().questions)
                add(q.displayLabel(), [state, n = q.number](bool on) { state->setQuestionSelected(n, on); });
            break;
        case Tab::students:
            for (const Student& p : s.pupils())
                add(p.name, [state, id = p.id](bool on) { state->setStudentSelected(id, on); });
            break;
        case Tab::sources:
            for (const SourceItem& i : s.sourceItems())
                add(i.title, [state, id = i.id](bool on) { state->setSourceSelected(id, on); });
            break;
        }
        // Keeps a short list at the top. The stretch has no widget, so rowChecks() skips it.
        rowsLayout_->addStretch(1);
    }
    const QList<QCheckBox*> boxes = rowChecks();
    // Row i is matched to entry i of the list it was built from, so that list must keep its order
    // and length while its tab is on show. Past the end, value(i) gives a default entry instead of
    // failing.
    for (int i = 0; i < boxes.size(); ++i) {
        bool on = false;
        switch (s.tab()) {
        case Tab::questions: on = s.isQuestionSelected(s.project().questions.value(i).number); break;
        case Tab::students: on = s.isStudentSelected(s.pupils().value(i).id); break;
        case Tab::sources: on = s.isSourceSelected(s.sourceItems().value(i).id); break;
        }
        if (boxes[i]->isChecked() != on)
            boxes[i]->setChecked(on);
    }
}

QList<QCheckBox*> CloudBatchDialog::rowChecks() const
{
    QList<QCheckBox*> boxes;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto* box = qobject_cast<QCheckBox*>(rowsLayout_->itemAt(i)->widget()))
            boxes.append(box);
    return boxes;
}

// Shows one of three things: the finished preparation, a busy row, or nothing. A finished one wins
// if the state also reports that it is preparing.
void CloudBatchDialog::rebuildPreparationArea()
{
    const CloudBatchDialogState& s = *state_;
    // A usage value stands for a complete preparation: below it the preparation and the quota are
    // dereferenced without a test, so the state must supply both whenever it returns one.
    const std::optional<CloudBatchDialogState::Usage> usage = s.usage();
    QString key;
    // A new digest or a new revision gives another key and so fresh previews and an unused privacy
    // box. Ticking that box leaves the key alone, so the images are not decoded again.
    if (usage)
        key = QStringLiteral("ready:") + s.preparation()->digest() + QLatin1Char(':') + s.revision().toString();
    else if (s.preparing())
        key = QStringLiteral("preparing");
    if (key != areaKey_) {
        areaKey_ = key;
        // The old box lives on until the event loop deletes it; without this reset the check at
        // the end could still address it when no new box is made.
        privacy_ = nullptr;
        clearArea(areaLayout_);
        if (usage) {
            const QLocale& locale = DisplayNumbers::locale();
            const CloudAssessmentResponse::Quota& quota = *s.quota();
            // The usage row and the quota line.
            auto* usageRow = new QHBoxLayout;
            QLabel* counts = batchText(QStringLiteral("%1 deelverzoeken · %2 afbeeldingen")
                                           .arg(usage->requests)
                                           .arg(usage->images),
                                       area_, Style::callout);
            counts->setObjectName(QStringLiteral("cloud-batch-usage"));
            counts->setWordWrap(false);
            const auto [lower, upper] = usage->estimate.tokens();
            QLabel* tokens = batchText(QStringLiteral("%1\u2013%2 tokens").arg(Style::integer(lower, locale),
                                                                             Style::integer(upper, locale)),
                                       area_, Style::callout);
            tokens->setObjectName(QStringLiteral("cloud-batch-tokens"));
            tokens->setWordWrap(false);
            usageRow->addWidget(counts);
            usageRow->addStretch(1);
            usageRow->addWidget(tokens);
            areaLayout_->addLayout(usageRow);
            if (quota.unlimited) {
                areaLayout_->addWidget(batchText(QStringLiteral("Beschikbaar quotum: onbeperkt"), area_, Style::callout,
                                                 QFont::Normal, true));
            } else {
                const CloudRecognitionEstimate::QuotaMeter meter = usage->estimate.quotaMeter();
                areaLayout_->addWidget(new CloudQuotaBar(meter, area_));
                // A shortage under 1 gives no warning. The warning itself blocks nothing: the send
                // button follows canStart().
                if (meter.shortage() >= 1) {
                    QLabel* shortage = batchText(QStringLiteral("Het geschatte verbruik is hoger dan je quotum. De batch "
                                                                "kan mogelijk niet worden afgemaakt."),
                                                 area_, Style::callout);
                    QPalette p = shortage->palette();
                    p.setColor(QPalette::WindowText, CollegeColors::magenta());
                    shortage->setPalette(p);
                    areaLayout_->addWidget(shortage);
                }
            }

            // The previews.
            auto* previewBackground = new ListBackground(area_);
            auto* previewFrame = new QVBoxLayout(previewBackground);
            previewFrame->setContentsMargins(0, 0, 0, 0);
            // 650 - 48 - 20 - 16 = 566: the column margins, the list's own margins of 10 on each
            // side, and 16 more because the scroll bar is always shown and takes width too.
            const int imageWidth = sheetWidth - 48 - 20 - 16;
            auto* previews = new BatchPreviewList(*s.preparation(), imageWidth, this, nullptr);
            previewFrame->addWidget(listScroll(previews, previewBackground));
            previewBackground->setFixedHeight(batchPreviewHeight);
            areaLayout_->addWidget(previewBackground);

            // The exclusions, closed at first.
            const QList<CloudBatchExclusion>& exclusions = s.preparation()->exclusions();
            if (!exclusions.isEmpty()) {
                auto* toggle = new QToolButton(area_);
                toggle->setObjectName(QStringLiteral("cloud-batch-exclusions"));
                toggle->setAutoRaise(true);
                toggle->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
                toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                toggle->setText(QStringLiteral("Niet meegenomen: %1").arg(exclusions.size()));
                toggle->setIcon(Symbols::icon(QStringLiteral("chevron.right"), secondaryColor(this)));
                toggle->setIconSize(QSize(11, 11));
                areaLayout_->addWidget(toggle, 0, Qt::AlignLeft);
                auto* lines = new QWidget;
                auto* linesLayout = new QVBoxLayout(lines);
                linesLayout->setContentsMargins(18, 0, 0, 0);
                linesLayout->setSpacing(3);
                for (const CloudBatchExclusion& e : exclusions) {
                    QLabel* line = batchText(e.title + QStringLiteral(": ") + e.reason, lines, Style::caption);
                    line->setObjectName(QStringLiteral("cloud-batch-exclusion"));
                    linesLayout->addWidget(line);
                }
                linesLayout->addStretch(1);
                QScrollArea* scroll = listScroll(lines, area_);
                // Replaces the permanent scroll bar from listScroll, which a list of one or two
                // lines does not need.
                scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                const int linesWidth = sheetWidth - 48 - 18 - 16;
                // Wrapped lines have no fixed height until their width is known, so it is worked
                // out for 650 - 48 - 18 - 16 = 568. A result of 40 is used as it is; 140 is cut to
                // 90 and scrolls.
                const int linesHeight =
                    lines->hasHeightForWidth() ? lines->heightForWidth(linesWidth) : lines->sizeHint().height();
                scroll->setFixedHeight(std::min(exclusionsMaxHeight, linesHeight));
                scroll->hide();
                areaLayout_->addWidget(scroll);
                connect(toggle, &QToolButton::clicked, this, [this, toggle, scroll] {
                    // isHidden() looks at this widget's own flag, so the toggle also works while
                    // the sheet itself is not on screen, when isVisible() would be false either
                    // way.
                    const bool open = scroll->isHidden();
                    scroll->setVisible(open);
                    toggle->setIcon(Symbols::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                                  secondaryColor(this)));
                });
            }

            // The privacy confirmation.
            auto* privacyRow = new QHBoxLayout;
            privacyRow->setSpacing(8);
            auto* box = new QCheckBox(area_);
            const QString confirmation = QStringLiteral(
                "Ik heb alle afbeeldingen gecontroleerd: de geselecteerde kaders bevatten geen namen of andere "
                "persoonsgegevens van leerlingen.");
            box->setAccessibleName(confirmation);
            box->setObjectName(QStringLiteral("cloud-batch-privacy"));
            // toggled and not clicked, as in the rows, because a click on the text beside the box
            // arrives through toggle().
            connect(box, &QCheckBox::toggled, this, [this](bool checked) { state_->setPrivacyChecked(checked); });
            privacyRow->addWidget(box, 0, Qt::AlignTop);
            // A QCheckBox does not wrap its text, so the long sentence sits in a separate label
            // and the box carries it only as its accessible name.
            privacyRow->addWidget(new CheckText(confirmation, box, area_), 1);
            areaLayout_->addLayout(privacyRow);
            privacy_ = box;
        } else if (s.preparing()) {
            auto* row = new QWidget(area_);
            row->setFixedHeight(55);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            auto* spinner = new QProgressBar(row);
            // An empty range turns the bar into a busy indicator, as there is no progress figure
            // to show.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(60, 6);
            layout->addWidget(spinner);
            layout->addWidget(batchText(QStringLiteral("Afbeeldingen en quotumschatting worden lokaal voorbereid…"), row,
                                        1.0, QFont::Normal, true),
                              1);
            areaLayout_->addWidget(row);
        }
        // When the key becomes empty the area is hidden, so it leaves no gap in the column.
        area_->setVisible(!key.isEmpty());
    }
    // Outside the key test on purpose, since the state can withdraw the confirmation without a new
    // preparation. Signals are blocked because setChecked emits toggled, which would call the
    // setter again.
    if (privacy_ && privacy_->isChecked() != s.privacyChecked()) {
        const QSignalBlocker block(privacy_);
        privacy_->setChecked(s.privacyChecked());
    }
}

// Null unless a finished preparation has a limited quota. A bar that was just cleared can still be
// found until the event loop deletes it.
CloudQuotaBar* CloudBatchDialog::quotaBar() const { return area_->findChild<CloudQuotaBar*>(); }

QToolButton* CloudBatchDialog::exclusionsToggle() const
{
    return area_->findChild<QToolButton*>(QStringLiteral("cloud-batch-exclusions"));
}

int CloudBatchDialog::previewImageCount() const
{
    int n = 0;
    // Visibility is measured against the area, so the count also works before the sheet is shown.
    // Images of a replaced list drop out because their hidden background hides them too.
    for (const QLabel* l : area_->findChildren<QLabel*>(QStringLiteral("cloud-batch-preview-image")))
        if (!l->pixmap().isNull() && l->isVisibleTo(area_))
            ++n;
    return n;
}

QString CloudBatchDialog::shownText() const
{
    QStringList texts;
    for (const QWidget* w : findChildren<QWidget*>()) {
        if (!w->isVisibleTo(this))
            continue;
        // Check boxes count as buttons here. Row titles come back with their ampersands doubled,
        // so "R&D" reads "R&&D"; the privacy sentence is found through its label, as its box has
        // no text.
        if (const auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty())
            texts.append(l->text());
        else if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
            texts.append(b->text());
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace zv
