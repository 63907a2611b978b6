/*
 * Answers per-step questions by switch and computes colours and timing curves as pure functions
 * that share no state. Colour runs from theme() through background() into toolbarTint(), and the
 * blending goes through mix(), which converts both ends to Oklab, interpolates there and converts
 * back. A TintBlends value holds weights, not colours, so a step change can interpolate weights
 * first and turn them into a colour last. Non-finite input gets a defined result in mix() and both
 * timing curves.
 */
#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

namespace zv {

bool WorkspacePDFSplitState::isAvailable(WorkStep step) const
{
    switch (step) {
    case WorkStep::linking: return !linkingShowsReference;
    case WorkStep::marking:
    case WorkStep::discussion: return true;
    case WorkStep::assignment:
    case WorkStep::analysis: return false;
    }
    // Reached only by a value outside the enum; without a default label the compiler can warn when
    // a new step is not handled.
    return false;
}

// The linking flag may stay set while the reference is shown: the split then reads as off, and
// comes back once the reference goes.
bool WorkspacePDFSplitState::isSplit(WorkStep step) const
{
    switch (step) {
    case WorkStep::linking: return linking && !linkingShowsReference;
    case WorkStep::marking: return marking;
    case WorkStep::discussion: return discussion;
    case WorkStep::assignment:
    case WorkStep::analysis: return false;
    }
    return false;
}

QString workStepTitle(WorkStep step)
{
    switch (step) {
    case WorkStep::assignment: return QStringLiteral("Toewijzen");
    case WorkStep::linking: return QStringLiteral("Koppelen");
    case WorkStep::marking: return QStringLiteral("Zervikon");
    case WorkStep::analysis: return QStringLiteral("Analyseren");
    case WorkStep::discussion: return QStringLiteral("Bespreken");
    }
    return {};
}

QString workStepSymbol(WorkStep step)
{
    switch (step) {
    case WorkStep::assignment: return QStringLiteral("person.2");
    case WorkStep::linking: return QStringLiteral("link");
    case WorkStep::marking: return QStringLiteral("checkmark.seal");
    case WorkStep::analysis: return QStringLiteral("chart.bar.xaxis");
    case WorkStep::discussion: return QStringLiteral("person.2.wave.2");
    }
    return {};
}

// The 16 equals sidebarActionInset on both sides: 310 gives 294. Below a sidebar width of 56 the
// floor of 40 takes over.
double primaryActionWidth(double sidebarWidth) { return std::max(sidebarWidth - 16, 40.0); }

namespace WorkspaceColors {
namespace {

struct Lab {
    double L, a, b, alpha;
};

// The sRGB transfer curve and its inverse, per channel: 0.5 becomes about 0.214 in linear light.
// Oklab's matrices expect linear values.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toGamma(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

Lab toLab(const QColor& color)
{
    const QColor c = color.toRgb();
    const double r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s, 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s, c.alphaF()};
}

QColor fromLab(const Lab& lab)
{
    const double l = std::pow(lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    // A blend in Oklab can land outside the sRGB gamut, so the linear value is clamped before the
    // power function; the outer clamp catches rounding at the ends.
    auto channel = [](double linear) { return std::clamp(toGamma(std::clamp(linear, 0.0, 1.0)), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
                            float(channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
                            float(channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)),
                            float(std::clamp(lab.alpha, 0.0, 1.0)));
}

} // namespace

// The fraction is not clamped, so values outside 0 ... 1 extrapolate; a non-finite one yields
// `from`. Alpha is interpolated on its own, without premultiplying the colour.
QColor mix(const QColor& from, const QColor& to, double fraction)
{
    if (!std::isfinite(fraction))
        fraction = 0;
    // Exact ends skip the Oklab round trip and so return the input colour without rounding.
    if (fraction == 0)
        return from.toRgb();
    if (fraction == 1)
        return to.toRgb();
    const Lab a = toLab(from), b = toLab(to);
    const double f = fraction;
    return fromLab({a.L + (b.L - a.L) * f, a.a + (b.a - a.a) * f, a.b + (b.b - a.b) * f, a.alpha + (b.alpha - a.alpha) * f});
}

QColor theme(const QColor& color, bool dark) { return dark ? mix(color, QColor(Qt::black), 0.14) : color.toRgb(); }

// With neither flag set the result is a grey that ignores both the step colour and the window.
// Otherwise the step colour is darkened first in dark appearance, then used whole or mixed into
// the window colour.
QColor background(const QColor& color, bool saturated, bool active, bool dark, const QColor& window)
{
    if (!saturated && !active) {
        const float grey = dark ? 0.15f : 0.94f;
        return QColor::fromRgbF(grey, grey, grey, 1);
    }
    const QColor c = theme(color, dark);
    if (saturated && active)
        return c;
    if (active)
        return mix(window, c, 0.12);
    return mix(window, c, dark ? 0.24 : 0.28);
}

TintBlends TintBlends::of(WorkStep step)
{
    TintBlends b;
    // For assignment all four weights stay 0, which toolbarTint() turns into plain blue.
    b.linking = step == WorkStep::linking;
    b.marking = step == WorkStep::marking;
    b.analysis = step == WorkStep::analysis;
    b.discussion = step == WorkStep::discussion;
    return b;
}

TintBlends TintBlends::between(const TintBlends& from, const TintBlends& to, double p)
{
    auto lerp = [p](double a, double b) { return a + (b - a) * p; };
    return {lerp(from.linking, to.linking), lerp(from.marking, to.marking), lerp(from.analysis, to.analysis),
            lerp(from.discussion, to.discussion)};
}

// Mixes one colour after another, each fraction being that step's share of what the later steps
// leave over. Linking 0.25 and marking 0.5 give r1 = 0.5, so fLink = 0.5 and fGrade = 0.5: a
// quarter blue, a quarter purple and half magenta.
QColor toolbarTint(const TintBlends& blends, bool saturated, bool active, bool dark, const QColor& window)
{
    auto bg = [&](const QColor& c) { return background(c, saturated, active, dark, window); };
    const double d = blends.discussion, a = blends.analysis, m = blends.marking, l = blends.linking;
    const double r3 = 1 - d, r2 = r3 - a, r1 = r2 - m;
    auto limited = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    // With marking at 1, r1 is 0 and the division has no meaning; 0 will do, as the magenta mix at
    // fraction 1 then replaces the colour anyway.
    const double fLink = r1 > 0 ? limited(l / r1) : 0;
    const double fGrade = r2 > 0 ? limited(m / r2) : 0;
    const double fAnalyse = r3 > 0 ? limited(a / r3) : 0;
    QColor c = bg(CollegeColors::blue());
    c = mix(c, bg(CollegeColors::purple()), fLink);
    c = mix(c, bg(CollegeColors::magenta()), fGrade);
    c = mix(c, bg(CollegeColors::green()), fAnalyse);
    return mix(c, bg(CollegeColors::logoDarkBlue()), d);
}

} // namespace WorkspaceColors

bool isDarkAppearance(const QColor& windowColor) { return windowColor.toHsl().lightnessF() < 0.5; }

// Reads the Active group whatever the window's state, so losing focus does not change the answer.
bool isDarkAppearance(const QPalette& palette) { return isDarkAppearance(palette.color(QPalette::Active, QPalette::Window)); }

// Progress 0.5 gives 1 - 0.125 = 0.875. Non-finite progress counts as finished.
double easeOut(double progress)
{
    const double t = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    const double inv = 1 - t;
    return 1 - inv * inv * inv;
}

double cubicBezier(double x1, double y1, double x2, double y2, double progress)
{
    const double x = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    if (x <= 0 || x >= 1)
        return x;
    // Bernstein form for one coordinate with its end points fixed at 0 and 1, which is why only
    // the two inner control values are passed.
    const auto at = [](double a, double b, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    };
    // The curve's x grows with u for control points inside 0 ... 1: bisect for the u of x.
    double lo = 0, hi = 1, u = x;
    // 48 halvings narrow u to about 4e-15, so no tolerance test is needed.
    for (int i = 0; i < 48; ++i) {
        u = (lo + hi) / 2;
        if (at(x1, x2, u) < x)
            lo = u;
        else
            hi = u;
    }
    return at(y1, y2, u);
}

} // namespace zv
