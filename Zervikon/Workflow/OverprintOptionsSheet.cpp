/*
 * Builds a window-modal sheet whose four line edits write into the caller's calibration as the
 * user types. Each edit goes through value(), which maps a field index to one offset, and then
 * refreshButtons(), which remakes the content from the summary and the calibration to set the
 * state of both export buttons. Text that does not parse is stored as NaN, so the calibration
 * itself carries that state between handlers. The calibration is held by reference and must
 * outlive the sheet, while the summary is a copy.
 */
#include "Zervikon/Workflow/OverprintOptionsSheet.h"

#include "Zervikon/Model/DisplayNumbers.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/FocusKeeper.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace zv {

namespace {

// Plain text format keeps markup characters in a text literal. The "secondary" property is how
// tintSecondaryTexts() later finds the labels to dim.
QLabel* label(const QString& text, QWidget* parent, double scale = 1.0, int weight = QFont::Normal, bool secondary = false)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    l->setProperty("secondary", secondary);
    return l;
}

} // namespace

QString OverprintOptionsSheet::formatted(double value, const QLocale& locale)
{
    return DisplayNumbers::decimal(value, 0, 2, locale);
}

OverprintOptionsSheet::OverprintOptionsSheet(OverprintCalibration& calibration, const OverprintSummary& summary,
                                             std::function<void()> cancel,
                                             std::function<void(OverprintScope)> exportScope, QWidget* parent)
    : QDialog(parent), calibration_(calibration), summary_(summary), cancel_(std::move(cancel))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(490);
    const OverprintOptionsContent content = OverprintOptionsContent::make(summary, calibration);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(label(content.title, this, 1.55, QFont::DemiBold));
    layout->addWidget(label(content.counts, this, 1.0, QFont::Normal, true));
    layout->addWidget(label(content.explanation, this));
    if (content.otherPagesNote)
        layout->addWidget(label(*content.otherPagesNote, this, 1.0, QFont::Normal, true));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);
    for (int c = 0; c < content.headers.size(); ++c)
        grid->addWidget(label(content.headers[c], this, 0.95, QFont::DemiBold), 0, c, Qt::AlignLeft | Qt::AlignVCenter);
    for (int row = 0; row < 2; ++row) {
        grid->addWidget(label(content.rowTitles[row], this), row + 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
        for (int col = 0; col < 2; ++col) {
            // Row-major index shared by fields_, value() and the field labels: row 1, column 0
            // gives 2, which is backX.
            const int index = row * 2 + col;
            auto* field = new QLineEdit(this);
            field->setFixedWidth(94);
            field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            field->setAccessibleName(content.fieldLabels[index]);
            // textEdited fires for typing but not for setText(), so reformatting never writes the
            // rounded text back: an offset of 1.234 shows as 1.23 and stays 1.234.
            connect(field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
                bool ok = false;
                const double parsed = locale().toDouble(text.trimmed(), &ok);
                // An empty field or a lone "-" does not parse and becomes NaN; the typed text
                // stays in place to be completed.
                value(index) = ok ? parsed : std::nan("");
                refreshButtons();
            });
            // Return, or leaving the field once the teacher has moved on, shows the value as read.
            const auto reformat = [this, index] {
                // The focus check keeps the text from changing under the cursor if the field has
                // the focus again by the time this runs.
                if (std::isfinite(value(index)) && !fields_[index]->hasFocus())
                    fields_[index]->setText(formatted(value(index), locale()));
            };
            connect(field, &QLineEdit::returnPressed, this, [this, index] {
                if (std::isfinite(value(index)))
                    fields_[index]->setText(formatted(value(index), locale()));
            });
            FocusKeeper::onLeft(field, reformat);
            fields_[index] = field;
            grid->addWidget(field, row + 1, col + 1, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    // The empty fourth column takes the spare width, so the fields stay next to their row titles.
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addWidget(label(content.advice, this, 0.95, QFont::Normal, true));

    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(content.cancelTitle, this);
    // A focused auto-default button takes over as the dialog's default; switching that off here
    // and on the test-sheet button leaves Return to the batch button.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    testSheet_ = new QPushButton(content.testSheetTitle, this);
    testSheet_->setAutoDefault(false);
    batch_ = new QPushButton(content.batchTitle, this);
    batch_->setDefault(true);
    // The callback is captured by copy because the constructor's parameter is gone by the time of
    // a click.
    connect(testSheet_, &QPushButton::clicked, this, [this, exportScope] {
        exportScope(OverprintScope::testSheet);
        accept();
    });
    connect(batch_, &QPushButton::clicked, this, [this, exportScope] {
        exportScope(OverprintScope::batch);
        accept();
    });
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(testSheet_);
    buttons->addWidget(batch_);
    layout->addLayout(buttons);
    // Must follow the creation of the fields: a changed locale sends LocaleChange at once, and
    // changeEvent() then calls showValues(), which uses all four pointers. An unchanged locale
    // sends nothing, hence the explicit showValues() below.
    setLocale(DisplayNumbers::locale()); // the offsets read and show with a decimal comma
    showValues();
    refreshButtons();
    tintSecondaryTexts();
}

OverprintOptionsSheet::~OverprintOptionsSheet()
{
    // The focused field finishes its editing as ~QWidget takes it down, after this destructor: its
    // handlers would run on a sheet that is no longer one.
    for (QLineEdit* field : fields_)
        field->disconnect(this);
}

// The reference points into the caller's calibration, so assigning through it takes effect there
// immediately. Callers pass 0 to 3.
double& OverprintOptionsSheet::value(int index)
{
    switch (index) {
    case 0: return calibration_.frontX;
    case 1: return calibration_.frontY;
    case 2: return calibration_.backX;
    default: return calibration_.backY;
    }
}

// An offset that is not finite shows as an empty field, so a locale change also clears text that
// did not parse.
void OverprintOptionsSheet::showValues()
{
    for (int i = 0; i < 4; ++i)
        fields_[i]->setText(std::isfinite(value(i)) ? formatted(value(i), locale()) : QString());
}

void OverprintOptionsSheet::refreshButtons()
{
    const OverprintOptionsContent content = OverprintOptionsContent::make(summary_, calibration_);
    for (QPushButton* b : {testSheet_, batch_}) {
        b->setEnabled(content.canExport);
        setDisabledReason(b, content.disabledReason);
    }
}

void OverprintOptionsSheet::tintSecondaryTexts()
{
    // Secondary texts follow the sheet's palette, light or dark.
    for (QLabel* l : findChildren<QLabel*>()) {
        if (!l->property("secondary").toBool())
            continue;
        // Starts from the sheet's palette rather than the label's own, so a repeated call picks up
        // the new theme instead of the previous tint.
        QPalette p = palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
        l->setPalette(p);
    }
}

// QDialog also comes here when the window is closed. The export buttons end in accept() instead,
// so cancel_ does not run after an export.
void OverprintOptionsSheet::reject()
{
    // The cancel button and Escape.
    if (cancel_)
        cancel_();
    QDialog::reject();
}

void OverprintOptionsSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        showValues();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish)
        tintSecondaryTexts();
}

} // namespace zv
