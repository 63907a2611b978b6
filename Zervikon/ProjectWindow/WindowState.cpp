/*
 * Builds the starting state of a project window from the preferences and the layout record
 * remembered for the project. The record comes from the window's placement or else from the
 * session, and seedLayout copies it into the state field by field. Missing or unusable values fall
 * back to defaults, in a few cases by way of older preference keys, so a damaged record still
 * yields a complete layout.
 */
#include "Zervikon/ProjectWindow/WindowState.h"

#include "Platform/Accessibility/Motion.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Model/ZervikonPreferences.h"

#include <cmath>

namespace zv {

QString WindowPreferences::defaultFooterTemplate()
{
    return QStringLiteral("{{student}} | {{class}} | {{pageLabel}} | {{scoreLabel}} | {{gradeLabel}} | "
                          "N={{nTerm}} ({{norm}}) | {{reference}}");
}

WindowPreferences WindowPreferences::read(const Preferences& defaults)
{
    WindowPreferences p;
    p.invertLightPDFColors = defaults.boolValue(invertLightPDFColorsKey).value_or(false);
    p.autoInvertPDFInDarkMode = defaults.boolValue(ZervikonPreferences::autoInvertPDFInDarkModeKey)
                                    .value_or(ZervikonPreferences::defaultAutoInvertPDFInDarkMode);
    p.separateAnalysisProgress = defaults.boolValue(ZervikonPreferences::separateAnalysisProgressKey)
                                     .value_or(ZervikonPreferences::defaultSeparateAnalysisProgress);
    // An unknown stored method becomes deductive; a missing key leaves the member's initial value.
    if (const auto method = defaults.stringValue(ZervikonPreferences::gradingMethodKey))
        p.defaultGradingMethod = fromRawValue<GradingMethod>(*method).value_or(GradingMethod::deductive);
    p.numberGradingCurls = defaults.boolValue(ZervikonPreferences::numberGradingCurlsKey).value_or(false);
    p.footerTemplate = defaults.stringValue(footerTemplateKey).value_or(defaultFooterTemplate());
    p.automaticallyStartsLocalRecognition =
        defaults.boolValue(ZervikonPreferences::automaticLocalRecognitionKey).value_or(false);
    return p;
}

// Names the same seven keys that read() takes. A preference added there needs adding here too, or
// its key is not recognised as one of the window's.
bool WindowPreferences::isWindowKey(const QString& key)
{
    return key == invertLightPDFColorsKey || key == ZervikonPreferences::autoInvertPDFInDarkModeKey ||
           key == ZervikonPreferences::separateAnalysisProgressKey || key == ZervikonPreferences::gradingMethodKey ||
           key == ZervikonPreferences::numberGradingCurlsKey || key == footerTemplateKey ||
           key == ZervikonPreferences::automaticLocalRecognitionKey;
}

bool isValid(const OverprintCalibration& c)
{
    // The limits themselves are allowed: 50 passes, 50.5 fails. The finite test is needed because
    // NaN compares false with both limits and would slip through. One bad offset rejects the whole
    // calibration.
    for (const double v : {c.frontX, c.frontY, c.backX, c.backY})
        if (!std::isfinite(v) || v < -50 || v > 50)
            return false;
    return true;
}

namespace {

// The defaults system's Boolean reading: Booleans as they are, numbers as non-zero, texts
// "true"/"yes" (any case) or a non-zero number; false otherwise.
bool booleanReading(const Preferences& defaults, const QString& key)
{
    if (const auto b = defaults.boolValue(key))
        return *b;
    if (const auto i = defaults.integerValue(key))
        return *i != 0;
    if (const auto d = defaults.doubleValue(key))
        return *d != 0;
    if (const auto s = defaults.stringValue(key)) {
        // " Yes " gives true, "2" gives true, "0.0" gives false, and "abc" fails to parse and
        // gives false.
        const QString t = s->trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return true;
        bool ok = false;
        const double n = t.toDouble(&ok);
        return ok && n != 0;
    }
    return false;
}

std::optional<double> numberReading(const Preferences& defaults, const QString& key)
{
    // Checked before the numeric readings, so a value that reads as a Boolean never becomes a
    // fraction of 0 or 1.
    if (defaults.boolValue(key))
        return std::nullopt;
    if (const auto d = defaults.doubleValue(key))
        return *d;
    if (const auto i = defaults.integerValue(key))
        return double(*i);
    // Texts are not parsed here, unlike in booleanReading.
    return std::nullopt;
}

bool isFraction(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

} // namespace

std::optional<ProjectWorkspaceResume> storedWorkspaceResume(ProjectWindowPlacement& placement,
                                                            const std::optional<QString>& projectURL,
                                                            ProjectSession* session)
{
    // The placement's own record wins. The session is asked only when there is both a session and
    // a project URL, so an untitled project without a placement record gets none.
    if (auto record = placement.resume())
        return record;
    if (session && projectURL)
        return session->workspaceResume(projectURL);
    return std::nullopt;
}

void seedLayout(WindowState& s, const std::optional<ProjectWorkspaceResume>& record, const Preferences& defaults)
{
    // Set first, because the step is the key for looking up the remembered position below.
    s.workStep = record ? record->step : WorkStep::assignment;
    s.toolbarStep = s.workStep;

    if (record) {
        // Only the position of the current step is used. Without one, the orientation, analysis
        // mode and reference tab keep the initial values of WindowState.
        const auto it = record->positions.constFind(rawValueString(s.workStep));
        if (it != record->positions.cend()) {
            s.horizontal = it->horizontal.value_or(true);
            s.analysisMode = fromRawValue<AnalysisWorkspaceMode>(it->analysisMode).value_or(AnalysisWorkspaceMode::statistics);
            s.referenceTab = fromRawValue<ReferenceTab>(it->referenceTab).value_or(ReferenceTab::solution);
        }
    }

    // Stands in for a missing record, so the lines below need no separate case. It must live as
    // long as `r`, which may refer to it.
    const ProjectWorkspaceResume none;
    const ProjectWorkspaceResume& r = record ? *record : none;
    s.sidebarVisible = r.sidebarVisible.value_or(true);
    // A width that is not finite counts as not stored.
    s.sidebarWidth = r.sidebarWidth && std::isfinite(*r.sidebarWidth) ? r.sidebarWidth : std::nullopt;
    // The two older split keys are read differently: linking also accepts numbers and texts and
    // ends at false, marking takes a Boolean only and ends at true.
    s.linkingPDFSplit = r.linkingPDFSplit ? *r.linkingPDFSplit : booleanReading(defaults, LegacyLayoutKeys::splitInLinking);
    s.markingPDFSplit = r.markingPDFSplit ? *r.markingPDFSplit
                                          : defaults.boolValue(LegacyLayoutKeys::splitInMarking).value_or(true);
    s.discussionPDFSplit = r.discussionPDFSplit.value_or(true);
    s.discussionDocument = fromRawValue<DiscussionDocument>(r.discussionDocument).value_or(DiscussionDocument::solution);
    s.discussionSort = fromRawValue<DiscussionSort>(r.discussionSort).value_or(DiscussionSort::testOrder);
    s.showPrintableMargins = r.showPrintableMargins.value_or(false);
    // A stored fraction out of range falls back to the default, not to the legacy key.
    const std::optional<double> comparison =
        r.comparisonSplitFraction ? r.comparisonSplitFraction
                                  : numberReading(defaults, LegacyLayoutKeys::comparisonSplitFraction);
    // A stored 0.3 is kept, while a stored 1.4 gives 0.5 even if the older key holds 0.4. That key
    // counts only when the record has no fraction.
    s.comparisonSplitFraction = comparison && isFraction(*comparison) ? *comparison : 0.5;
    s.referenceSplitFraction = r.referenceSplitFraction && isFraction(*r.referenceSplitFraction)
                                   ? *r.referenceSplitFraction
                                   : 0.5;
    // An invalid calibration is ignored as a whole, leaving the state's initial one.
    if (r.overprintCalibration && isValid(*r.overprintCalibration))
        s.overprintCalibration = *r.overprintCalibration;
}

WindowState makeWindowState(const WindowSeed& seed)
{
    WindowState s;
    s.preferences = WindowPreferences::read(seed.defaults);
    s.reduceMotion = Motion::reducesMotion(seed.defaults);
    s.projectURL = seed.projectURL;
    // Comes before the record is asked for, as storedWorkspaceResume reads from this same
    // placement.
    seed.placement.restoreLocalState(seed.projectURL);
    seedLayout(s, storedWorkspaceResume(seed.placement, seed.projectURL, seed.session), seed.defaults);
    return s;
}

} // namespace zv
