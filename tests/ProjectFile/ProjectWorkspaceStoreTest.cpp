/*
 * Checks how workspace records decode from and encode to JSON, and how the store keeps one encoded
 * entry per project path in a single preferences dictionary. The record tests go through small
 * helpers that turn a DecodeError into an empty optional or its reason text. The store tests use a
 * fixture with its own preferences object, and either plant raw bytes under a path or call save,
 * then read back through load.
 */
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ProjectFile/ProjectWorkspaceStore.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zv;

namespace {

// Only DecodeError becomes an empty result; another exception type would escape and fail the test.
template <class T> std::optional<T> tryDecode(const char* json)
{
    try {
        return decodeJson<T>(QByteArray(json));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

std::string decodeFailure(const char* json)
{
    try {
        decodeJson<PDFWorkspaceZoom>(QByteArray(json));
    } catch (const DecodeError& e) {
        return e.reason();
    }
    // Reached when decoding succeeds, so a test that expects a message fails on the empty string.
    return {};
}

} // namespace

TEST(WorkspaceRecords, MagnifiedViewWithViewportRoundTrips)
{
    const char* json = R"({"zoom":{"magnified":{"_0":1.5}},"viewport":{"page":"0A2B7C3E-0000-4000-8000-000000000001/0","x":0.5,"y":0.25}})";
    const auto view = tryDecode<PDFWorkspaceView>(json);
    ASSERT_TRUE(view);
    // 1.5, 0.5 and 0.25 are exact in binary, so plain equality is enough after parsing.
    EXPECT_EQ(view->zoom, PDFWorkspaceZoom::magnified(1.5));
    ASSERT_TRUE(view->viewport);
    EXPECT_EQ(view->viewport->x, 0.5);
    EXPECT_EQ(view->viewport->y, 0.25);
    EXPECT_EQ(decodeJson<PDFWorkspaceView>(encodeJson(*view)), *view);
    // A default view encodes its width zoom and leaves the viewport key out instead of writing
    // null.
    EXPECT_EQ(encodeJson(PDFWorkspaceView()), QByteArray(R"({"zoom":{"width":{}}})"));
}

TEST(WorkspaceRecords, ZoomNeedsExactlyOneKnownKey)
{
    EXPECT_EQ(decodeFailure(R"({"width":{},"page":{}})"), "Invalid number of keys found, expected one.");
    EXPECT_EQ(decodeFailure(R"({})"), "Invalid number of keys found, expected one.");
    // Unknown keys are not counted: width plus other is still one known key, whereas width plus
    // page above is two.
    EXPECT_EQ(tryDecode<PDFWorkspaceZoom>(R"({"width":{},"other":1})"), PDFWorkspaceZoom::width());
    EXPECT_EQ(tryDecode<PDFWorkspaceZoom>(R"({"page":{"anything":[1]}})"), PDFWorkspaceZoom::page());
    // The payload must be an object even for width, which reads nothing from it; magnified also
    // needs its _0 value.
    EXPECT_FALSE(tryDecode<PDFWorkspaceZoom>(R"({"width":3})"));
    EXPECT_FALSE(tryDecode<PDFWorkspaceZoom>(R"({"magnified":{}})"));
}

TEST(WorkspaceRecords, ResumeNeedsStepAndPositions)
{
    // Positions may be empty but the key must be present.
    EXPECT_TRUE(tryDecode<ProjectWorkspaceResume>(R"({"step":"linking","positions":{}})"));
    EXPECT_FALSE(tryDecode<ProjectWorkspaceResume>(R"({"step":"linking"})"));
    EXPECT_FALSE(tryDecode<ProjectWorkspaceResume>(R"({"step":"elsewhere","positions":{}})"));
    // An optional field of the wrong type fails the whole record; null reads as absent.
    EXPECT_FALSE(tryDecode<ProjectWorkspaceResume>(R"({"step":"marking","positions":{},"sidebarVisible":"yes"})"));
    const auto withNull = tryDecode<ProjectWorkspaceResume>(R"({"step":"marking","positions":{},"sidebarWidth":null})");
    ASSERT_TRUE(withNull);
    EXPECT_FALSE(withNull->sidebarWidth);
}

TEST(WorkspaceRecords, AbsentDiffersFromPresent)
{
    ProjectWorkspaceResume a;
    ProjectWorkspaceResume b;
    b.sidebarVisible = false;
    // An unset optional and one holding false are unequal, so "never chosen" stays distinct from
    // "hidden".
    EXPECT_FALSE(a == b);
    b.sidebarVisible.reset();
    EXPECT_TRUE(a == b);
}

class WorkspaceStore : public ::testing::Test {
protected:
    Preferences defaults;
    // Already in standardized form, so entries planted directly under it are found by load.
    const QString path = QStringLiteral("/home/leraar/Toetsen/klas 4b.zervik");
};

TEST_F(WorkspaceStore, StateWithoutViewsIsNoState)
{
    QVariantMap dict;
    // The frame alone does not make a state: without pdfViews the entry loads as nothing, while an
    // empty pdfViews object is enough.
    dict.insert(path, QByteArray(R"({"frame":[[1,2],[3,4]]})"));
    dict.insert(path + "2", QByteArray(R"({"pdfViews":{}})"));
    defaults.setValue(ProjectWorkspaceStore::preferencesKey, dict);
    EXPECT_FALSE(ProjectWorkspaceStore::load(path, defaults));
    const auto bare = ProjectWorkspaceStore::load(path + "2", defaults);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->frame);
    EXPECT_FALSE(bare->resume);
    EXPECT_TRUE(bare->pdfViews.isEmpty());
}

TEST_F(WorkspaceStore, PathsAreStandardizedAndOthersKept)
{
    ProjectWorkspaceResume resume;
    resume.step = WorkStep::analysis;
    // Dropping "." and cancelling "Toetsen/.." turns this spelling into the fixture's path, which
    // load uses below.
    ProjectWorkspaceStore::save(QRectF(10, 20, 1000, 700), resume, {}, "/home/leraar/./Toetsen/../Toetsen/klas 4b.zervik",
                                defaults);
    ProjectWorkspaceStore::save(std::nullopt, std::nullopt, {}, "/tmp/other.zervik", defaults);
    const auto state = ProjectWorkspaceStore::load(path, defaults);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->frame, QRectF(10, 20, 1000, 700));
    EXPECT_EQ(state->resume, resume);
    // Two entries show that the second save merged into the dictionary instead of replacing it.
    EXPECT_EQ(defaults.dictionaryValue(ProjectWorkspaceStore::preferencesKey)->size(), 2);
}

TEST_F(WorkspaceStore, UntitledIsNeitherSavedNorLoaded)
{
    ProjectWorkspaceStore::save(QRectF(0, 0, 1, 1), std::nullopt, {}, QString(), defaults);
    // Saving under an empty path must not even create the dictionary.
    EXPECT_FALSE(defaults.contains(ProjectWorkspaceStore::preferencesKey));
    EXPECT_FALSE(ProjectWorkspaceStore::load(QString(), defaults));
}

TEST_F(WorkspaceStore, UnencodableStateLeavesThePreviousEntry)
{
    ProjectWorkspaceStore::save(QRectF(1, 1, 2, 2), std::nullopt, {}, path, defaults);
    PDFViewMap views;
    // JSON has no infinity, so encoding this view fails and the whole save is dropped, including
    // its valid new frame.
    views.insert("marking.scan", PDFWorkspaceView{PDFWorkspaceZoom::magnified(std::numeric_limits<double>::infinity()), {}});
    ProjectWorkspaceStore::save(QRectF(5, 5, 6, 6), std::nullopt, views, path, defaults);
    EXPECT_EQ(ProjectWorkspaceStore::load(path, defaults)->frame, QRectF(1, 1, 2, 2));
}

TEST_F(WorkspaceStore, UndecodableEntryReadsAsNoStateAndIsReplacedBySave)
{
    QVariantMap dict;
    // Load must report no state here instead of letting the decode error out, and the bad bytes
    // must not block a later save.
    dict.insert(path, QByteArray("not json"));
    defaults.setValue(ProjectWorkspaceStore::preferencesKey, dict);
    EXPECT_FALSE(ProjectWorkspaceStore::load(path, defaults));
    ProjectWorkspaceStore::save(QRectF(3, 3, 4, 4), std::nullopt, {}, path, defaults);
    EXPECT_EQ(ProjectWorkspaceStore::load(path, defaults)->frame, QRectF(3, 3, 4, 4));
}
