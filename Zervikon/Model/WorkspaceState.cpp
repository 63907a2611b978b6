/*
 * Converts the workspace position and the PDF view state to and from JSON, and turns a scroll
 * position into page fractions and back. The records go through field tables that pair a key with
 * a member, while the zoom, which has differently shaped cases, is written and read by hand.
 * Viewport::make and Viewport::center are inverses for points inside the page frame.
 */
#include "Zervikon/Model/WorkspaceState.h"

#include <cmath>

namespace zv {

namespace {

using Position = ProjectWorkspaceResume::Position;
using Viewport = PDFWorkspaceView::Viewport;

const auto positionFields = std::tuple{
    opt("student", &Position::student),
    opt("question", &Position::question),
    opt("scanPage", &Position::scanPage),
    opt("reference", &Position::reference),
    opt("exercisePage", &Position::exercisePage),
    opt("solutionPage", &Position::solutionPage),
    opt("referenceTab", &Position::referenceTab),
    opt("horizontal", &Position::horizontal),
    opt("analysisMode", &Position::analysisMode),
    opt("analysisPage", &Position::analysisPage),
    opt("overprintPage", &Position::overprintPage),
    opt("feedbackStudent", &Position::feedbackStudent),
    opt("sort", &Position::sort),
    opt("issuesOnly", &Position::issuesOnly),
    opt("overprintSort", &Position::overprintSort),
};

// Only step and positions are listed as req; the other members are std::optional and listed as
// opt. The strings are the stored keys, so renaming one cuts off state saved under it.
const auto resumeFields = std::tuple{
    req("step", &ProjectWorkspaceResume::step),
    req("positions", &ProjectWorkspaceResume::positions),
    opt("sidebarVisible", &ProjectWorkspaceResume::sidebarVisible),
    opt("sidebarWidth", &ProjectWorkspaceResume::sidebarWidth),
    opt("linkingPDFSplit", &ProjectWorkspaceResume::linkingPDFSplit),
    opt("markingPDFSplit", &ProjectWorkspaceResume::markingPDFSplit),
    opt("discussionPDFSplit", &ProjectWorkspaceResume::discussionPDFSplit),
    opt("discussionDocument", &ProjectWorkspaceResume::discussionDocument),
    opt("discussionSort", &ProjectWorkspaceResume::discussionSort),
    opt("showPrintableMargins", &ProjectWorkspaceResume::showPrintableMargins),
    opt("comparisonSplitFraction", &ProjectWorkspaceResume::comparisonSplitFraction),
    opt("referenceSplitFraction", &ProjectWorkspaceResume::referenceSplitFraction),
    opt("overprintCalibration", &ProjectWorkspaceResume::overprintCalibration),
};

const auto viewportFields = std::tuple{req("page", &Viewport::page), req("x", &Viewport::x), req("y", &Viewport::y)};

const auto viewFields = std::tuple{req("zoom", &PDFWorkspaceView::zoom), opt("viewport", &PDFWorkspaceView::viewport)};

} // namespace

ZV_DEFINE_RECORD_CODEC(Position, positionFields)
ZV_DEFINE_RECORD_CODEC(ProjectWorkspaceResume, resumeFields)
ZV_DEFINE_RECORD_CODEC(Viewport, viewportFields)
ZV_DEFINE_RECORD_CODEC(PDFWorkspaceView, viewFields)

void Codec<PDFWorkspaceZoom>::write(json::Writer& w, const PDFWorkspaceZoom& z)
{
    // The zoom becomes an object with one key that names the kind. A factor of 1.5 gives
    // {"magnified":{"_0":1.5}}, and fit width gives {"width":{}}.
    w.beginObject();
    switch (z.kind) {
    case PDFWorkspaceZoom::Kind::width:
        w.key("width");
        w.beginObject();
        w.endObject();
        break;
    case PDFWorkspaceZoom::Kind::page:
        w.key("page");
        w.beginObject();
        w.endObject();
        break;
    case PDFWorkspaceZoom::Kind::magnified:
        w.key("magnified");
        w.beginObject();
        w.key("_0");
        w.number(z.factor);
        w.endObject();
        break;
    }
    w.endObject();
}

void Codec<PDFWorkspaceZoom>::read(json::Value& v, PDFWorkspaceZoom& out)
{
    // Counts the recognised keys while unknown ones are skipped. {} ends with 0 and
    // {"width":{},"page":{}} with 2, and both are refused below.
    int cases = 0;
    v.forEachField([&](std::string_view key, json::Value& inner) {
        if (key == "width" || key == "page") {
            ++cases;
            // The content of the inner object is skipped, so its type is the only thing checked
            // here.
            if (inner.type() != json::Type::Object)
                inner.fail("expected an object");
            inner.skip();
            out = key == "width" ? PDFWorkspaceZoom::width() : PDFWorkspaceZoom::page();
        } else if (key == "magnified") {
            ++cases;
            // Optional, so that a missing "_0" can be told from a stored factor of 0.
            std::optional<double> factor;
            inner.forEachField([&](std::string_view k, json::Value& f) {
                if (k == "_0")
                    factor = f.getDouble();
                else
                    f.skip();
            });
            if (!factor)
                inner.fail("the required key \"_0\" is missing");
            out = PDFWorkspaceZoom::magnified(*factor);
        } else {
            inner.skip();
        }
    });
    if (cases != 1)
        v.fail("Invalid number of keys found, expected one.");
}

std::optional<Viewport> Viewport::make(const QString& page, QPointF center, QRectF frame)
{
    // The negated comparison also refuses a NaN width or height, which a test for <= 0 would let
    // through to the division.
    if (!(frame.width() > 0) || !(frame.height() > 0) || !std::isfinite(center.x()) || !std::isfinite(center.y()))
        return std::nullopt;
    // With a frame from 100 and 400 wide, a centre at 300 gives 0.5; one at 600 gives 1.25, which
    // is clamped to 1.
    const double x = (center.x() - frame.left()) / frame.width();
    const double y = (center.y() - frame.top()) / frame.height();
    return Viewport{page, std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

std::optional<QPointF> Viewport::center(const QString& pageKey, QRectF frame) const
{
    // A viewport can also come from decoded data, which make has not clamped, so the range is
    // tested again; NaN fails these comparisons too.
    if (pageKey != page || !(x >= 0 && x <= 1) || !(y >= 0 && y <= 1))
        return std::nullopt;
    // Fractions carry over to a frame of another size: 0.5 in a frame from 0 and 800 wide gives
    // 400.
    return QPointF(frame.left() + x * frame.width(), frame.top() + y * frame.height());
}

} // namespace zv
