#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ProjectFile/ProjectWorkspaceStore.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zv;
using Viewport = PDFWorkspaceView::Viewport;

namespace {

std::string decodeError(const QByteArray& json)
{
    try {
        decodeJson<PDFWorkspaceView>(json);
    } catch (const DecodeError& e) {
        return e.reason();
    }
    return {};
}

} // namespace

TEST(WorkspaceRecords, ViewAndZoomForms)
{
    EXPECT_EQ(encodeJson(PDFWorkspaceView()), R"({"zoom":{"width":{}}})");
    const auto view = decodeJson<PDFWorkspaceView>(R"({"zoom":{"magnified":{"_0":1.5}},"viewport":{"page":"p","x":0.5,"y":0.25}})");
    EXPECT_EQ(view.zoom, PDFWorkspaceZoom::magnified(1.5));
    EXPECT_EQ(view.viewport, (Viewport{QStringLiteral("p"), 0.5, 0.25}));
    EXPECT_EQ(encodeJson(view), R"({"zoom":{"magnified":{"_0":1.5}},"viewport":{"page":"p","x":0.5,"y":0.25}})");
    EXPECT_EQ(decodeJson<PDFWorkspaceView>(R"({"zoom":{"width":{},"other":1}})").zoom, PDFWorkspaceZoom::width());

    EXPECT_EQ(decodeError(R"({"zoom":{}})"), "Invalid number of keys found, expected one.");
    EXPECT_EQ(decodeError(R"({"zoom":{"width":{},"page":{}}})"), "Invalid number of keys found, expected one.");
    EXPECT_FALSE(decodeError(R"({"zoom":{"width":3}})").empty());
    EXPECT_FALSE(decodeError(R"({"zoom":{"magnified":{}}})").empty());

    EXPECT_NO_THROW(decodeJson<ProjectWorkspaceResume>(R"({"step":"linking","positions":{}})"));
    EXPECT_THROW(decodeJson<ProjectWorkspaceResume>(R"({"step":"linking"})"), DecodeError);
    EXPECT_THROW(decodeJson<ProjectWorkspaceResume>(R"({"step":"grading","positions":{}})"), DecodeError);

    ProjectWorkspaceResume a, b;
    b.sidebarVisible = false;
    EXPECT_NE(a, b);
    EXPECT_EQ(ProjectWorkspaceResume().step, WorkStep::assignment);
    const PageRef first{QUuid::createUuid(), 0};
    EXPECT_TRUE(first.workspacePageKey().endsWith(QStringLiteral("/0")));
}

TEST(WorkspaceRecords, ViewportGeometry)
{
    const QRectF frame(10, 20, 100, 200);
    EXPECT_EQ(Viewport::make(QStringLiteral("k"), QPointF(110, 220), frame), (Viewport{QStringLiteral("k"), 1, 1}));
    EXPECT_EQ(Viewport::make(QStringLiteral("k"), QPointF(0, 120), frame), (Viewport{QStringLiteral("k"), 0, 0.5}));
    EXPECT_FALSE(Viewport::make(QStringLiteral("k"), QPointF(0, 0), QRectF(0, 0, 0, 10)));
    EXPECT_FALSE(Viewport::make(QStringLiteral("k"), QPointF(NAN, 0), frame));

    EXPECT_EQ((Viewport{QStringLiteral("k"), 0.5, 0.5}).center(QStringLiteral("k"), frame), QPointF(60, 120));
    EXPECT_FALSE((Viewport{QStringLiteral("k"), 1.2, 0.5}).center(QStringLiteral("k"), frame));
    EXPECT_FALSE((Viewport{QStringLiteral("k"), 0.5, 0.5}).center(QStringLiteral("other"), frame));
}

TEST(WorkspaceRecords, LiveZoomRecordsAndNotifies)
{
    int notified = 0;
    WorkspacePDFZoom zoom;
    zoom.didChange = [&](const PDFWorkspaceView&) { ++notified; };

    zoom.record(2.001, 2.0); // within 0.001 of fit-to-width
    EXPECT_EQ(notified, 0);
    zoom.record(PDFWorkspaceZoom::page());
    EXPECT_EQ(notified, 1);
    zoom.record(2.0, 2.0); // page -> width
    EXPECT_EQ(zoom.state().zoom, PDFWorkspaceZoom::width());
    EXPECT_EQ(notified, 2);
    zoom.record(2.0, 2.0);
    zoom.record(-1, 2);
    zoom.record(1, 0);
    EXPECT_EQ(notified, 2);
    zoom.record(3, 2);
    EXPECT_EQ(zoom.state().zoom, PDFWorkspaceZoom::magnified(1.5));

    // Scales under each zoom.
    WorkspacePDFZoom page({PDFWorkspaceZoom::page(), std::nullopt});
    EXPECT_EQ(page.scale(2, 1.5), 1.5);
    EXPECT_EQ(page.scale(1, 1.5), 1);
    WorkspacePDFZoom zero({PDFWorkspaceZoom::magnified(0), std::nullopt});
    EXPECT_EQ(zero.scale(2, 1), 2);

    // Navigation: a non-persistent magnified zoom with a viewport resets; a persistent one without
    // a viewport stays silent.
    WorkspacePDFZoom nav({PDFWorkspaceZoom::magnified(2), Viewport{QStringLiteral("p"), 0.5, 0.5}}, false);
    int navNotified = 0;
    nav.didChange = [&](const PDFWorkspaceView&) { ++navNotified; };
    nav.navigate();
    EXPECT_EQ(nav.state(), PDFWorkspaceView());
    EXPECT_EQ(navNotified, 1);
    WorkspacePDFZoom persistent({PDFWorkspaceZoom::magnified(2), std::nullopt}, true);
    persistent.didChange = [&](const PDFWorkspaceView&) { ++navNotified; };
    persistent.navigate();
    EXPECT_EQ(navNotified, 1);
}

TEST(WorkspaceRecords, DocumentIdentityCacheKeepsSix)
{
    WorkspacePDFZooms zooms;
    const QString first = zooms.documentIdentity(QByteArray("doc0"));
    EXPECT_EQ(first.size(), 64);
    for (int i = 1; i < 7; ++i)
        zooms.documentIdentity(QByteArray("doc") + QByteArray::number(i));
    EXPECT_EQ(zooms.documentIdentity(QByteArray("doc0")), first);

    auto& z = zooms.zoom(QStringLiteral("a"), PDFWorkspaceView{PDFWorkspaceZoom::page(), std::nullopt}, true);
    auto& again = zooms.zoom(QStringLiteral("a"), PDFWorkspaceView(), false);
    EXPECT_EQ(&z, &again);
    EXPECT_EQ(again.state().zoom, PDFWorkspaceZoom::page());
}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override { Preferences::setStandardForTesting(&prefs); }
    void TearDown() override { Preferences::setStandardForTesting(nullptr); }
    Preferences prefs;
};

TEST_F(PlacementTest, RememberReportsChanges)
{
    auto placement = ProjectWindowPlacement::create();
    ProjectWorkspaceResume r;
    EXPECT_TRUE(placement->remember(r));
    EXPECT_FALSE(placement->remember(r));

    EXPECT_FALSE(placement->remember(PDFWorkspaceView(), QStringLiteral("v")));
    EXPECT_TRUE(placement->remember(PDFWorkspaceView{PDFWorkspaceZoom::magnified(2), std::nullopt}, QStringLiteral("v")));
    EXPECT_TRUE(placement->remember(PDFWorkspaceView(), QStringLiteral("v")));
    EXPECT_TRUE(placement->workspacePDFViews().isEmpty());
}

TEST_F(PlacementTest, OneLocalSavePerTurnWithTheLastState)
{
    auto placement = ProjectWindowPlacement::create();
    const QString path = QStringLiteral("/tmp/klas/../klas/4b.zervik");
    for (int i = 0; i < 10; ++i) {
        ProjectWorkspaceResume r;
        r.sidebarWidth = 100 + i;
        placement->remember(r);
        placement->scheduleSave(path);
    }
    int writes = 0;
    QObject::connect(&prefs, &Preferences::changed, [&](const QString&) { ++writes; });
    placement->scheduleSave(std::nullopt); // untitled: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 1);
    const auto state = ProjectWorkspaceStore::load(QStringLiteral("/tmp/klas/4b.zervik"), prefs);
    ASSERT_TRUE(state && state->resume);
    EXPECT_EQ(state->resume->sidebarWidth, 109);
}

TEST_F(PlacementTest, LocalStateWinsFieldByField)
{
    const QString path = QStringLiteral("/tmp/4b.zervik");
    ProjectWorkspaceStore::save(QRectF(5, 5, 900, 700), std::nullopt, {}, path, prefs);

    auto placement = ProjectWindowPlacement::create();
    ProjectWorkspaceResume fromFile;
    fromFile.step = WorkStep::analysis;
    placement->restore(fromFile, PDFViewMap{{QStringLiteral("v"), PDFWorkspaceView{PDFWorkspaceZoom::page(), std::nullopt}}});
    placement->restoreLocalState(path);
    EXPECT_EQ(placement->frame(), QRectF(5, 5, 900, 700));
    EXPECT_EQ(placement->resume()->step, WorkStep::analysis);
    EXPECT_TRUE(placement->workspacePDFViews().isEmpty());

    // Once per path.
    ProjectWorkspaceStore::save(QRectF(1, 1, 1, 1), std::nullopt, {}, path, prefs);
    placement->restoreLocalState(path);
    EXPECT_EQ(placement->frame(), QRectF(5, 5, 900, 700));
}

TEST_F(PlacementTest, StoreSkipsUndecodableAndNonFileEntries)
{
    EXPECT_FALSE(ProjectWorkspaceStore::load(QString(), prefs));
    prefs.setValue(ProjectWorkspaceStore::preferencesKey,
                   QVariantMap{{QStringLiteral("/a.zervik"), QByteArray(R"({"frame":[[0,0],[1,1]]})")},
                               {QStringLiteral("/b.zervik"), QByteArray(R"({"pdfViews":{}})")},
                               {QStringLiteral("/c.zervik"), QStringLiteral("not data")}});
    EXPECT_FALSE(ProjectWorkspaceStore::load(QStringLiteral("/a.zervik"), prefs));
    const auto b = ProjectWorkspaceStore::load(QStringLiteral("/b.zervik"), prefs);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->frame);
    EXPECT_FALSE(ProjectWorkspaceStore::load(QStringLiteral("/c.zervik"), prefs));

    // A view that cannot be encoded leaves the previous entry.
    ProjectWorkspaceStore::save(std::nullopt, std::nullopt,
                                PDFViewMap{{QStringLiteral("v"), PDFWorkspaceView{PDFWorkspaceZoom::magnified(NAN), std::nullopt}}},
                                QStringLiteral("/b.zervik"), prefs);
    EXPECT_TRUE(ProjectWorkspaceStore::load(QStringLiteral("/b.zervik"), prefs));
}
