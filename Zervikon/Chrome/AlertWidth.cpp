/*
 * Watches the application's events and widens a message box when it receives Show. The fit sets a
 * minimum width on one text label, lets the box lay itself out, then wraps each label's text again
 * at the width it got to see where the lines break. It repeats with a wider column until no break
 * falls inside a name or the limit is reached. The text check keeps no state, so it can be called
 * alone.
 */
#include "Zervikon/Chrome/AlertWidth.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>

namespace zv {

namespace {

// The spans of `text` between matching quotes: ‘…’, “…” and "…". A closing quote without its
// opening one (the apostrophe of "pagina’s") opens nothing.
QList<std::pair<int, int>> quotedSpans(const QString& text)
{
    QList<std::pair<int, int>> spans;
    for (int i = 0; i < text.size(); ++i) {
        const QChar open = text[i];
        QChar close;
        if (open == QChar(0x2018))
            close = QChar(0x2019);
        else if (open == QChar(0x201C))
            close = QChar(0x201D);
        else if (open == QLatin1Char('"'))
            close = QLatin1Char('"');
        else
            continue;
        const int end = int(text.indexOf(close, i + 1));
        if (end < 0)
            continue;
        spans.append({i, end});
        // Goes on after the closing quote, so spans never overlap and quotes nested in a span open
        // none.
        i = end;
    }
    return spans;
}

} // namespace

AlertWidth::AlertWidth(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

AlertWidth::~AlertWidth()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool AlertWidth::keepsNamesWhole(const QString& text, const QFont& font, int width)
{
    if (text.isEmpty() || width <= 0)
        return true;
    QString laidOut = text;
    // Replaced one character for one, so line starts index the same positions; the separator
    // forces a line break and counts as a space below.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    const QList<std::pair<int, int>> quoted = quotedSpans(laidOut);
    for (const int start : starts) {
        if (start == 0)
            continue;
        if (!laidOut[start - 1].isSpace())
            return false; // inside a word: at a hyphen, a slash
        // A span from 4 to 13 rejects line starts 5 to 13: a break before the opening quote is
        // fine, one before the closing quote is not.
        const auto inside = [start](const std::pair<int, int>& span) { return span.first < start && start <= span.second; };
        if (std::any_of(quoted.cbegin(), quoted.cend(), inside))
            return false; // inside a quoted name
    }
    return true;
}

void AlertWidth::fit(QMessageBox& box)
{
    auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* detail = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    QLabel* column = detail && !detail->text().isEmpty() ? detail : title;
    if (!column || !box.layout())
        return;
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    // A screen 1000 wide allows 800, one 1280 wide 900; the minimum wins on very narrow ones.
    const int widest = std::max(minimumTextWidth, std::min(screen ? screen->availableGeometry().width() - 200 : 900, 900));
    int width = std::max(minimumTextWidth, column->minimumWidth());
    for (;;) {
        column->setMinimumWidth(width);
        // The box sizes itself anew for its texts while it is shown; its labels then get their widths.
        box.setText(box.text());
        box.layout()->setGeometry(box.rect());
        bool whole = true;
        for (const QLabel* label : {title, detail})
            if (label && label->wordWrap() && !label->text().isEmpty())
                whole = whole && keepsNamesWhole(label->text(), label->font(), label->contentsRect().width() - 2);
        if (whole || width >= widest)
            return;
        // The last step is cut to the limit (888 goes to 900, not 904), so the loop ends even when
        // a name cannot fit.
        width = std::min(widest, width + 16);
    }
}

bool AlertWidth::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show)
        if (auto* box = qobject_cast<QMessageBox*>(watched))
            fit(*box);
    return false;
}

} // namespace zv
