/*
 * Presents the estimated size and quota use of a cloud job in a dialog of fixed width. The
 * constructor builds the parts that stay, and refresh() fills the counts, the metrics, the bar and
 * the shortage from one estimate of the dataset. Choosing another scope in the picker goes through
 * setSelectedPagesOnly(), which stores the choice and refreshes. The same stored choice goes to
 * the prepare callback when the start button is clicked, which is possible only for recognition
 * with a callback.
 */
#include "Zervikon/CloudSheets/CloudUsagePreview.h"

#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/CloudSheets/CloudQuotaBar.h"
#include "Zervikon/CloudRun/CloudSheetParts.h"
#include "Zervikon/CloudRun/CloudTextStyles.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/WorkStep.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zv {

namespace {

namespace Style = CloudTextStyle;
using CloudSheetParts::secondaryColor;

QLabel* previewText(const QString& content, QWidget* parent, double scale, QFont::Weight weight = QFont::Normal,
                    bool secondary = false)
{
    QLabel* label = secondary ? CloudSheetParts::secondaryText(content, parent) : CloudSheetParts::text(content, parent);
    Style::apply(label, scale, weight);
    return label;
}

// The round symbol of the header: the cloud in the step colour on a pale disc of it.
class PreviewSymbol final : public QWidget {
public:
    explicit PreviewSymbol(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(44, 44);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at each paint, so a changed workspace step shows at the next
        // repaint.
        const QColor tint = accent(workspaceStep(this));
        QColor disc = tint;
        disc.setAlphaF(0.13);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(QRectF(rect()));
        // The symbol is centred in the 44 point square: 10.5 + 23 + 10.5 = 44.
        Symbols::draw(p, QStringLiteral("cloud"), QRectF(10.5, 10.5, 23, 23), tint);
    }
};

// The rounded, faintly filled box of the budget.
class BudgetBox final : public QWidget {
public:
    explicit BudgetBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A thin layer of the text colour darkens a light background and lightens a dark one, so
        // one value serves both themes.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.055);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// Empties a layout but keeps the layout itself for refilling. Widgets are deleted at once, not
// later, so this must not run on a layout that holds the widget whose signal is being handled; the
// picker that triggers a refresh sits outside the cleared layouts.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget())
            delete item->widget();
        // For a nested layout the item is the layout itself, so its contents go first and the
        // delete below then removes it.
        if (item->layout())
            clearLayout(item->layout());
        delete item;
    }
}

} // namespace

// Both dataset types offer the same two calls, so the visitor needs no case per type; a further
// alternative in the variant must offer them too.
bool CloudUsagePreview::Dataset::offersSelection() const
{
    return std::visit([](const auto& d) { return d.offersSelection(); }, value);
}

CloudRecognitionEstimate CloudUsagePreview::Dataset::estimate(bool forSelection, qint64 availableQuota) const
{
    return std::visit([&](const auto& d) { return d.estimate(forSelection, availableQuota); }, value);
}

// The dataset, the quota and the callback are set before the body runs, because the picker, the
// bar and the start button already depend on them. An empty onPrepare is allowed and leaves the
// start button disabled.
CloudUsagePreview::CloudUsagePreview(Dataset dataset, qint64 availableQuota, std::function<void(bool)> onPrepare,
                                     QWidget* parent)
    : QDialog(parent), dataset_(std::move(dataset)), availableQuota_(availableQuota), onPrepare_(std::move(onPrepare))
{
    setObjectName(QStringLiteral("cloud-usage-preview"));
    const bool grading = dataset_.isGrading();
    setWindowTitle(grading ? QStringLiteral("Automatisch zervikon in de cloud")
                           : QStringLiteral("Opgaven herkennen in de cloud"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The dialog follows its size hint, so it grows and shrinks when refresh() adds or removes the
    // shortage lines, and the user can't resize it. The width comes from the sheet inside.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* sheet = new QWidget(this);
    sheet->setFixedWidth(520);
    outer->addWidget(sheet);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(13);
    header->addWidget(new PreviewSymbol(this), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel* title = previewText(windowTitle(), this, Style::title2, QFont::DemiBold);
    title->setAccessibleDescription(QStringLiteral("header"));
    titles->addWidget(title);
    titles->addWidget(previewText(QStringLiteral("Voorbeeld · Er wordt niets verstuurd"), this, Style::callout,
                                  QFont::Normal, true));
    header->addLayout(titles, 1);
    column->addLayout(header);

    // Scope.
    auto* scope = new QVBoxLayout;
    scope->setSpacing(8);
    scope->addWidget(previewText(QStringLiteral("Omvang van de taak"), this, Style::headline, QFont::DemiBold));
    // Without a real choice there is no picker and picker_ is not set here, which is why
    // setSelectedPagesOnly() tests it.
    if (dataset_.offersSelection()) {
        const QList<ToolbarModeOption> options =
            grading ? QList<ToolbarModeOption>{{QStringLiteral("Alle resterende antwoorden"), {}},
                                               {QStringLiteral("Huidig antwoord"), {}}}
                    : QList<ToolbarModeOption>{{QStringLiteral("Alle scanpagina’s"), {}},
                                               {QStringLiteral("Geselecteerde scanpagina’s"), {}}};
        picker_ = new RoundedModePicker(grading ? QStringLiteral("Antwoordselectie") : QStringLiteral("Scanselectie"),
                                        options, this);
        // The option order matters: index 0 is the whole project and index 1 the selection, here,
        // in the handler below and in setSelectedPagesOnly().
        picker_->setSelectedIndex(0);
        picker_->setSelectionTint(accent(workspaceStep(parent)));
        connect(picker_, &RoundedModePicker::picked, this, [this](int index) { setSelectedPagesOnly(index == 1); });
        scope->addWidget(picker_, 0, Qt::AlignLeft);
    }
    counts_ = new QWidget(this);
    auto* grid = new QGridLayout(counts_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    scope->addWidget(counts_, 0, Qt::AlignLeft);
    // Created for both kinds of job; refresh() shows it only for grading with zero answers.
    noAnswers_ = previewText(
        QStringLiteral("Er zijn geen resterende antwoorden met een kader voor zowel het leerlingwerk als het correctiemodel."),
        this, Style::callout, QFont::Normal, true);
    scope->addWidget(noAnswers_);
    column->addLayout(scope);

    // Budget.
    budget_ = new BudgetBox(this);
    auto* budget = new QVBoxLayout(budget_);
    budget->setContentsMargins(14, 14, 14, 14);
    budget->setSpacing(10);
    // The changing parts have their own layouts above and below the bar. Clearing those leaves the
    // bar in place, so it can move from the old meter to the new one.
    budgetLayout_ = new QVBoxLayout;
    budgetLayout_->setSpacing(10);
    budget->addLayout(budgetLayout_);
    // The bar starts with the current meter, so the first setMeter() from refresh() passes the
    // same figures.
    bar_ = new CloudQuotaBar(estimate().quotaMeter(), budget_);
    budget->addWidget(bar_);
    auto* below = new QVBoxLayout;
    below->setSpacing(10);
    // refresh() finds this layout by this name, so the two strings must stay equal.
    below->setObjectName(QStringLiteral("budget-below"));
    budget->addLayout(below);
    QLabel* note = previewText(QStringLiteral("De schatting omvat de invoer en de verwachte uitvoer. Het werkelijke gebruik "
                                              "hangt af van het model en de beeldresolutie."),
                               budget_, Style::caption, QFont::Normal, true);
    budget->addWidget(note);
    column->addWidget(budget_);

    // Privacy.
    auto* privacy = new QVBoxLayout;
    privacy->setSpacing(4);
    QWidget* privacyTitle = CloudSheetParts::symbolLabel(QStringLiteral("lock"), QStringLiteral("Gegevens en privacy"),
                                                         palette().color(QPalette::WindowText), this, Style::headline, true);
    privacy->addWidget(privacyTitle);
    privacy->addWidget(previewText(
        grading ? QStringLiteral("Bij toekomstig cloudzervikon worden alleen uitsneden van antwoorden en bijbehorende "
                                 "referenties gebruikt. Leerlingnamen en Excel blijven op deze computer. Je beoordeelt elk "
                                 "voorstel voordat het meetelt.")
                : QStringLiteral("Naamherkenning gebeurt altijd lokaal. De leerlingenlijst en het Excel-bestand blijven op "
                                 "deze computer. Bij een toekomstige cloudtaak wordt voor opgaveherkenning de bovenste helft van "
                                 "de eerste scanpagina van elk leerlingwerk weggelaten."),
        this, Style::callout, QFont::Normal, true));
    column->addLayout(privacy);

    column->addWidget(CloudSheetParts::divider(this));

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Sluit"), this);
    // Keeps Enter from triggering this button; Escape does, through the cancel shortcut.
    close_->setAutoDefault(false);
    close_->setShortcut(QKeySequence::Cancel);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(close_);
    // Three cases follow: grading gets a disabled start button, recognition without a callback
    // gets one too, and recognition with a callback gets an enabled button that opens the check of
    // the crops.
    const bool canPrepare = !grading && bool(onPrepare_);
    start_ = new QPushButton(grading        ? QStringLiteral("Start cloudzervikon")
                             : canPrepare ? QStringLiteral("Controleer uitsneden…")
                                          : QStringLiteral("Start cloudherkenning"),
                             this);
    start_->setEnabled(canPrepare);
    if (!canPrepare)
        setDisabledReason(start_, grading ? QStringLiteral("Automatisch zervikon is in voorbereiding.")
                                          : QStringLiteral("Cloudherkenning is in voorbereiding."));
    start_->setDefault(canPrepare);
    // The choice is read at the click, not when the dialog was built. This handler leaves the
    // dialog open; closing is up to the callback or the user.
    connect(start_, &QPushButton::clicked, this, [this] {
        if (onPrepare_ && !dataset_.isGrading())
            onPrepare_(selectedPagesOnly_);
    });
    footer->addWidget(start_);
    column->addLayout(footer);

    // Must come last: it uses the grid, the budget box, the bar and the named layout made above.
    refresh();
}

CloudRecognitionEstimate CloudUsagePreview::estimate() const
{
    return dataset_.estimate(selectedPagesOnly_, availableQuota_);
}

// Entry point for the picker and for other callers. The new value is stored before the picker is
// updated, so a nested call with the same value returns at once instead of refreshing twice.
void CloudUsagePreview::setSelectedPagesOnly(bool selectedOnly)
{
    if (selectedOnly == selectedPagesOnly_)
        return;
    selectedPagesOnly_ = selectedOnly;
    if (picker_)
        picker_->setSelectedIndex(selectedOnly ? 1 : 0);
    refresh();
}

// Rebuilds the variable labels instead of updating them, because the number of rows differs: 3 for
// grading, 4 for recognition, and the shortage lines come and go. All figures come from the one
// estimate taken at the start, so they agree with each other.
void CloudUsagePreview::refresh()
{
    const CloudRecognitionEstimate e = estimate();
    const QLocale l = locale();

    // The counts.
    auto* grid = static_cast<QGridLayout*>(counts_->layout());
    clearLayout(grid);
    QList<std::pair<QString, qint64>> rows;
    // A grading dataset fills this volume in each estimate and a recognition dataset leaves it
    // empty, so it tells the two kinds apart.
    if (e.grading)
        rows = {{QStringLiteral("Antwoorden om na te kijken"), e.grading->answers},
                {QStringLiteral("Uitsneden van leerlingwerk"), e.grading->answerFragments},
                {QStringLiteral("Uitsneden uit toets en correctiemodel"), e.grading->referenceFragments}};
    else
        rows = {{QStringLiteral("Scanpagina’s"), e.scanPages},
                {QStringLiteral("Waarvan bijgesneden"), e.croppedScanPages},
                {QStringLiteral("Referentiepagina’s (toets en correctiemodel)"), e.referencePages},
                {QStringLiteral("Opgaven"), e.questions}};
    for (int i = 0; i < rows.size(); ++i) {
        QLabel* label = previewText(rows[i].first, counts_, Style::callout, QFont::Normal, true);
        label->setWordWrap(false);
        QLabel* value = previewText(Style::integer(rows[i].second, l), counts_, Style::callout);
        value->setWordWrap(false);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, i, 0, Qt::AlignLeft);
        grid->addWidget(value, i, 1, Qt::AlignRight);
    }
    noAnswers_->setVisible(e.grading && e.grading->answers == 0);

    // The metrics, the bar and the shortage.
    clearLayout(budgetLayout_);
    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(16);
    // Each metric gets stretch 1, so two share the width equally and a single one takes it all.
    // The stretch at the bottom keeps the titles level when one box is taller.
    const auto metric = [&](const QString& titleText, const QString& valueText) {
        auto* box = new QVBoxLayout;
        box->setSpacing(3);
        box->addWidget(previewText(titleText, budget_, Style::caption, QFont::Normal, true));
        QLabel* value = previewText(valueText, budget_, Style::title3, QFont::DemiBold);
        value->setWordWrap(false);
        box->addWidget(value);
        box->addStretch(1);
        metrics->addLayout(box, 1);
    };
    const auto [lower, upper] = e.tokens();
    metric(QStringLiteral("Geschatte tokens"), Style::integerRange(lower, upper, l));
    // A share needs a quota of at least 1; with 0 or less only the token range is shown.
    // quotaShare() may also give no value.
    if (availableQuota_ >= 1)
        if (const auto share = e.quotaShare())
            metric(QStringLiteral("Geschat aandeel van quotum"),
                   Style::percent(share->first, l) + QChar(0x2013) + Style::percent(share->second, l));
    budgetLayout_->addLayout(metrics);
    bar_->setMeter(e.quotaMeter());

    auto* below = budget_->findChild<QVBoxLayout*>(QStringLiteral("budget-below"));
    clearLayout(below);
    // Adds one row with the name on the left and the figure on the right. An emphasised row is
    // demi-bold only in its figure, but both labels turn magenta and the name loses its secondary
    // style.
    const auto labelled = [&](const QString& label, const QString& value, bool emphasised) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* name = previewText(label, budget_, Style::callout, QFont::Normal, !emphasised);
        name->setWordWrap(false);
        QLabel* figure = previewText(value, budget_, Style::callout, emphasised ? QFont::DemiBold : QFont::Normal);
        figure->setWordWrap(false);
        if (emphasised)
            for (QLabel* t : {name, figure}) {
                QPalette p = t->palette();
                p.setColor(QPalette::WindowText, CollegeColors::magenta());
                t->setPalette(p);
            }
        row->addWidget(name);
        row->addStretch(1);
        row->addWidget(figure);
        below->addLayout(row);
    };
    // A negative quota is shown as 0, while the estimate itself receives the value unchanged.
    labelled(QStringLiteral("Beschikbaar voorbeeldquotum"), Style::integer(std::max<qint64>(availableQuota_, 0), l), false);
    const qint64 shortage = e.quotaMeter().shortage();
    // A shortage of 0 adds neither the figure nor the warning, and the lines of an earlier scope
    // are already gone through the clearing above.
    if (shortage >= 1) {
        labelled(QStringLiteral("Geschat tekort bij de bovengrens"), Style::integer(shortage, l), true);
        QWidget* warning = CloudSheetParts::symbolLabel(
            QStringLiteral("exclamationmark.circle.fill"),
            dataset_.isGrading() ? QStringLiteral("Als het quotum opraakt, kan het zervikon onvolledig blijven.")
                                 : QStringLiteral("Als het quotum opraakt, kan de herkenning onvolledig blijven."),
            CollegeColors::magenta(), budget_, Style::callout);
        // The symbol label is a composite widget; wrapping is set on the labels inside that hold
        // text, so the long warning fits the box.
        for (QLabel* t : warning->findChildren<QLabel*>())
            if (!t->text().isEmpty())
                t->setWordWrap(true);
        below->addWidget(warning);
    }
}

// Reads the labels themselves, so the result follows the last refresh().
QString CloudUsagePreview::shownText() const
{
    return CloudSheetParts::shownLabelTexts(this);
}

} // namespace zv
