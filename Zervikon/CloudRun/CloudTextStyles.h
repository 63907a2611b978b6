#pragma once
// The text styles of the cloud sheets, as scales of the default font: title 2, title 3, headline,
// callout and caption; and the number formats they show (ranges joined by an en dash).
#include <QFont>
#include <QLocale>
#include <QString>
#include <QWidget>

#include <cmath>

namespace zv::CloudTextStyle {

inline constexpr double title2 = 1.35;
inline constexpr double title3 = 1.15;
inline constexpr double headline = 1.0;
inline constexpr double callout = 0.93;
inline constexpr double caption = 0.85;

// Scales the widget's font and sets its weight.
inline void apply(QWidget* widget, double scale, QFont::Weight weight = QFont::Normal)
{
    QFont f = widget->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setWeight(weight);
    widget->setFont(f);
}

// Whole numbers with the locale's digit grouping.
inline QString integer(qint64 value, const QLocale& locale = QLocale()) { return locale.toString(value); }
// "9.490–18.075".
inline QString integerRange(qint64 lower, qint64 upper, const QLocale& locale = QLocale())
{
    return integer(lower, locale) + QChar(0x2013) + integer(upper, locale);
}
// A fraction as a percentage with 0 to 1 fraction digits: "47,5%", "90%".
inline QString percent(double fraction, const QLocale& locale = QLocale())
{
    const double tenths = std::round(fraction * 1000.0) / 10.0;
    const bool whole = std::fabs(tenths - std::round(tenths)) < 1e-9;
    return locale.toString(tenths, 'f', whole ? 0 : 1) + locale.percent();
}

} // namespace zv::CloudTextStyle
