#pragma once
// The workspace position of a project window and the zoom state of its PDF views.
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Model/OverprintCalibration.h"
#include "Zervikon/Model/Coding.h"
#include "Zervikon/Model/PageRef.h"

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

struct ProjectWorkspaceResume {
    // The selection inside one work step.
    struct Position {
        std::optional<QUuid> student;
        std::optional<QString> question;
        std::optional<PageRef> scanPage;
        std::optional<QString> reference;
        std::optional<qint64> exercisePage;
        std::optional<qint64> solutionPage;
        std::optional<QString> referenceTab;
        std::optional<bool> horizontal;
        std::optional<QString> analysisMode;
        std::optional<qint64> analysisPage;
        std::optional<PageRef> overprintPage;
        std::optional<QUuid> feedbackStudent;
        std::optional<QString> sort;
        std::optional<bool> issuesOnly;
        std::optional<QString> overprintSort;
        friend bool operator==(const Position&, const Position&) = default;
    };

    WorkStep step = WorkStep::assignment;
    QMap<QString, Position> positions; // keyed by the step's raw value
    std::optional<bool> sidebarVisible;
    std::optional<double> sidebarWidth;
    std::optional<bool> linkingPDFSplit;
    std::optional<bool> markingPDFSplit;
    std::optional<bool> discussionPDFSplit;
    std::optional<QString> discussionDocument;
    std::optional<QString> discussionSort;
    std::optional<bool> showPrintableMargins;
    std::optional<double> comparisonSplitFraction;
    std::optional<double> referenceSplitFraction;
    std::optional<OverprintCalibration> overprintCalibration;
    friend bool operator==(const ProjectWorkspaceResume&, const ProjectWorkspaceResume&) = default;
};

// How a PDF view is scaled: fit width, fit page, or a factor relative to the fit-to-width scale.
struct PDFWorkspaceZoom {
    enum class Kind { width, page, magnified };
    Kind kind = Kind::width;
    double factor = 1; // magnified only

    static PDFWorkspaceZoom width() { return {Kind::width, 1}; }
    static PDFWorkspaceZoom page() { return {Kind::page, 1}; }
    static PDFWorkspaceZoom magnified(double f) { return {Kind::magnified, f}; }
    friend bool operator==(const PDFWorkspaceZoom& a, const PDFWorkspaceZoom& b)
    {
        return a.kind == b.kind && (a.kind != Kind::magnified || a.factor == b.factor);
    }
};

// The remembered zoom and scroll position of one PDF view.
struct PDFWorkspaceView {
    // The point of a page at the centre of the view, as fractions of the page frame.
    struct Viewport {
        QString page;
        double x = 0;
        double y = 0;

        // Nothing when the frame has no area or the point is not finite; coordinates clamp to 0...1.
        static std::optional<Viewport> make(const QString& page, QPointF center, QRectF frame);
        // The point on the page with key `pageKey` in `frame`; nothing for another page or values
        // outside 0...1.
        std::optional<QPointF> center(const QString& pageKey, QRectF frame) const;
        friend bool operator==(const Viewport&, const Viewport&) = default;
    };

    PDFWorkspaceZoom zoom;
    std::optional<Viewport> viewport;
    friend bool operator==(const PDFWorkspaceView&, const PDFWorkspaceView&) = default;
};

using PDFViewMap = QMap<QString, PDFWorkspaceView>;

ZV_DECLARE_CODEC(ProjectWorkspaceResume::Position);
ZV_DECLARE_CODEC(ProjectWorkspaceResume);
ZV_DECLARE_CODEC(PDFWorkspaceZoom);
ZV_DECLARE_CODEC(PDFWorkspaceView::Viewport);
ZV_DECLARE_CODEC(PDFWorkspaceView);

} // namespace zv
