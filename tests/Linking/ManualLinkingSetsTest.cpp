#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
namespace mls = zv::ManualLinkingSets;

// Its own namespace: the helpers below share names with other tests of the unity batch.
namespace manual_linking_sets_test {

namespace {

using Indices = QList<QList<qint64>>;

// A project with one scan of `pages` pages and the given manual sets (page indices).
struct Fixture {
    explicit Fixture(int pages, const Indices& manual = {})
    {
        b.scan(pages);
        if (!manual.isEmpty()) {
            QList<QList<PageRef>> sets;
            for (const auto& set : manual)
                sets.append(refs(set));
            b.project.manualLinkingSets = sets;
        }
    }
    PageRef page(qint64 i) const { return b.page(0, i); }
    QList<PageRef> refs(const QList<qint64>& indices) const
    {
        QList<PageRef> out;
        for (qint64 i : indices)
            out.append(page(i));
        return out;
    }
    QSet<PageRef> set(const QList<qint64>& indices) const
    {
        const QList<PageRef> r = refs(indices);
        return QSet<PageRef>(r.cbegin(), r.cend());
    }
    Indices groups() const
    {
        Indices out;
        for (const auto& g : mls::groups(b.project)) {
            QList<qint64> s;
            for (const PageRef& p : g)
                s.append(p.pageIndex);
            out.append(s);
        }
        return out;
    }
    Project& project() { return b.project; }
    ProjectBuilder b;
};

} // namespace

TEST(ManualLinkingSetsOrderTest, NaturalSetsWithoutStoredOrders)
{
    Fixture f(4, {{1, 3}});
    EXPECT_EQ(f.groups(), (Indices{{0}, {1, 3}, {2}}));
    const auto ordered = mls::orderedSets(f.project());
    ASSERT_EQ(ordered.size(), 3);
    EXPECT_EQ(ordered[1].anchor, f.page(1));
}

TEST(ManualLinkingSetsOrderTest, StoredSetOrderAndPageOrder)
{
    Fixture f(5, {{1, 2, 3}});
    // The third set first; an anchor that names no set and a repeated anchor are passed over.
    f.project().linkingSetOrder = QList<PageRef>{f.page(2), f.page(4), f.page(4), f.page(0)};
    EXPECT_EQ(f.groups(), (Indices{{4}, {0}, {1, 2, 3}}));
    // Pages p3, p1 listed: they take the places of p1 and p3; p2 keeps its middle place.
    f.project().linkingPageOrder = QList<PageRef>{f.page(3), f.page(1), f.page(3)};
    EXPECT_EQ(f.groups(), (Indices{{4}, {0}, {3, 2, 1}}));
    EXPECT_EQ(mls::orderedSets(f.project())[2].anchor, f.page(1));
}

TEST(ManualLinkingSetsOrderTest, StoringTheNaturalOrderClearsBothOrders)
{
    Fixture f(3);
    ASSERT_TRUE(mls::reorder(f.page(0), f.page(1), true, f.project()));
    EXPECT_EQ(f.groups(), (Indices{{1}, {0}, {2}}));
    EXPECT_EQ(f.project().linkingSetOrder, (QList<PageRef>{f.page(1), f.page(0), f.page(2)}));
    ASSERT_TRUE(mls::reorder(f.page(0), f.page(1), false, f.project()));
    EXPECT_FALSE(f.project().linkingSetOrder);

    f.project().linkingPageOrder = QList<PageRef>{f.page(2)};
    ASSERT_TRUE(mls::group(f.set({0, 1}), f.project()));
    EXPECT_FALSE(f.project().linkingPageOrder);
    EXPECT_FALSE(f.project().linkingSetOrder);
}

TEST(ManualLinkingSetsOrderTest, AffectedStoredSetsAreReplaced)
{
    Fixture f(4, {{0, 1}});
    ASSERT_TRUE(mls::group(f.set({1, 2}), f.project()));
    EXPECT_EQ(f.project().manualLinkingSets, (QList<QList<PageRef>>{f.refs({1, 2})}));
    EXPECT_EQ(f.project().ungroupedLinkingPages, (QSet<PageRef>{f.page(0)}));
    EXPECT_EQ(f.groups(), (Indices{{1, 2}, {0}, {3}})); // the new set takes the place of the set it grew from
}

TEST(ManualLinkingSetsMergeAssignedTest, FoldsSetsOfOneStudentOnly)
{
    Fixture f(6);
    Project untouched = f.project();
    mls::mergeAssignedSets(f.project());
    EXPECT_EQ(f.project().manualLinkingSets, untouched.manualLinkingSets);
    EXPECT_FALSE(f.project().linkingSetOrder);

    // A owns 0 and 2 (1 unassigned between); A and B share 4; B owns 5; C and D both list 3.
    f.b.student(QStringLiteral("A"), f.refs({0, 2, 4}));
    f.b.student(QStringLiteral("B"), f.refs({4, 5}));
    f.b.student(QStringLiteral("C"), f.refs({3}));
    f.b.student(QStringLiteral("D"), f.refs({3}));
    mls::mergeAssignedSets(f.project());
    EXPECT_EQ(f.groups(), (Indices{{0, 2}, {1}, {3}, {4}, {5}}));
    const Project once = f.project();
    mls::mergeAssignedSets(f.project());
    EXPECT_EQ(f.project().manualLinkingSets, once.manualLinkingSets);
    EXPECT_EQ(f.project().linkingSetOrder, once.linkingSetOrder);
}

TEST(ManualLinkingSetsEditTest, GroupingPages)
{
    // A1 A2 A3 | B1 B2, nobody owns them.
    Fixture f(5, {{0, 1, 2}, {3, 4}});
    EXPECT_FALSE(mls::canGroup(f.set({2}), f.project()));
    EXPECT_FALSE(mls::canGroup(f.set({3, 4}), f.project()));
    EXPECT_FALSE(mls::canGroup({}, f.project()));
    EXPECT_FALSE(mls::canGroup(QSet<PageRef>{f.page(1), PageRef{QUuid::createUuid(), 0}}, f.project()));
    ASSERT_TRUE(mls::canGroup(f.set({2, 3}), f.project()));
    ASSERT_TRUE(mls::group(f.set({3, 2}), f.project()));
    EXPECT_EQ(f.groups(), (Indices{{2, 3}, {0, 1}, {4}}));
}

TEST(ManualLinkingSetsEditTest, GroupingRespectsOwners)
{
    Fixture f(5, {{0, 1}, {2, 3}});
    f.b.student(QStringLiteral("S"), f.refs({0, 1}));
    f.b.student(QStringLiteral("T"), f.refs({2}));
    EXPECT_FALSE(mls::canGroup(f.set({1, 2}), f.project())); // two students' work
    ASSERT_TRUE(mls::canGroup(f.set({0, 1, 4}), f.project())); // S's whole set and an unassigned page
    const QList<Student> students = f.project().students;
    ASSERT_TRUE(mls::group(f.set({0, 1, 4}), f.project()));
    EXPECT_EQ(f.project().students, students);
    EXPECT_EQ(f.groups(), (Indices{{0, 1, 4}, {2, 3}}));
}

TEST(ManualLinkingSetsEditTest, WorkOfAStudentOnAPageCountsAsOwnership)
{
    Fixture f(3);
    f.b.student(QStringLiteral("S"), f.refs({0}));
    Student& t = f.project().students[f.b.student(QStringLiteral("T"))];
    t.marks.append(ErrorMark::create(QStringLiteral("1"), f.page(1), 0.5, 0.5));
    EXPECT_FALSE(mls::canGroup(f.set({0, 1}), f.project()));
    EXPECT_TRUE(mls::canGroup(f.set({0, 2}), f.project()));
}

TEST(ManualLinkingSetsEditTest, MovingPagesIntoAnotherSet)
{
    Fixture f(6, {{0, 1, 2}, {3, 4}});
    const int s = f.b.student(QStringLiteral("S"), f.refs({0, 1, 2}));
    // S's pages would end up in two sets.
    EXPECT_FALSE(mls::canMove(f.set({2}), f.page(3), f.project()));
    // The target's own set.
    EXPECT_FALSE(mls::canMove(f.set({4}), f.page(3), f.project()));
    // An unassigned page into S's set: it joins the set and S.
    ASSERT_TRUE(mls::move(f.set({5}), f.page(1), f.project()));
    EXPECT_EQ(f.groups(), (Indices{{0, 1, 2, 5}, {3, 4}}));
    EXPECT_EQ(f.project().students[s].pages, f.refs({0, 1, 2, 5}));
}

TEST(ManualLinkingSetsEditTest, MergingWholeSets)
{
    Fixture f(5, {{0, 1}, {3, 4}});
    EXPECT_FALSE(mls::canMergeSet(f.set({0}), f.page(3), f.project())); // not a whole set
    EXPECT_FALSE(mls::canMergeSet(f.set({0, 1}), f.page(1), f.project())); // into itself
    const QList<Student> none = f.project().students;
    ASSERT_TRUE(mls::mergeSet(f.set({3, 4}), f.page(0), f.project()));
    EXPECT_EQ(f.groups(), (Indices{{0, 1, 3, 4}, {2}}));

    // A whole set merged into a set that S owns gives S the pages it does not have yet.
    Fixture g(4, {{0, 1}});
    const int s = g.b.student(QStringLiteral("S"), g.refs({2}));
    ASSERT_TRUE(mls::mergeSet(g.set({0, 1}), g.page(2), g.project()));
    EXPECT_EQ(g.groups(), (Indices{{0, 1, 2}, {3}}));
    EXPECT_EQ(g.project().students[s].pages, g.refs({2, 0, 1}));
}

TEST(ManualLinkingSetsEditTest, SplittingPagesOffASet)
{
    Fixture f(5, {{0, 1, 2, 3}});
    EXPECT_FALSE(mls::canSplit(f.set({0, 1, 2, 3}), f.project()));
    EXPECT_FALSE(mls::canSplit(f.set({4}), f.project()));
    ASSERT_TRUE(mls::split(f.set({1, 3}), f.project()));
    EXPECT_EQ(f.groups(), (Indices{{0, 2}, {1, 3}, {4}}));
}

TEST(ManualLinkingSetsEditTest, SplitDetachesPagesFromTheOwnerOfTheRest)
{
    Fixture f(4, {{0, 1, 2, 3}});
    const int s = f.b.student(QStringLiteral("S"), f.refs({0, 1, 2, 3}));
    PageAnalysis a;
    a.name = QStringLiteral("Sem");
    a.suggestedName = QStringLiteral("Sem Bakker");
    a.suggestedNames = QList<QString>{QStringLiteral("Sem Bakker")};
    f.project().ocr.insert(f.page(2), a);
    EXPECT_EQ(mls::pagesDetachedBySplit(f.set({2, 3}), f.project()), f.set({2, 3}));
    ASSERT_TRUE(mls::split(f.set({2, 3}), f.project()));
    EXPECT_EQ(f.project().students[s].pages, f.refs({0, 1}));
    EXPECT_EQ(f.project().ocr.value(f.page(2)).name, QStringLiteral("Sem"));
    EXPECT_FALSE(f.project().ocr.value(f.page(2)).suggestedName);
    EXPECT_FALSE(f.project().ocr.value(f.page(2)).suggestedNames);

    // Splitting off exactly S's pages from a set whose other pages have no owner detaches nothing.
    Fixture g(3, {{0, 1, 2}});
    const int t = g.b.student(QStringLiteral("T"), g.refs({1, 2}));
    EXPECT_TRUE(mls::pagesDetachedBySplit(g.set({1, 2}), g.project()).isEmpty());
    ASSERT_TRUE(mls::split(g.set({1, 2}), g.project()));
    EXPECT_EQ(g.project().students[t].pages, g.refs({1, 2}));
    EXPECT_EQ(g.groups(), (Indices{{0}, {1, 2}}));
}

TEST(ManualLinkingSetsEditTest, ReorderingSetsAndPages)
{
    Fixture f(4, {{1, 2, 3}});
    EXPECT_FALSE(mls::canReorder(f.page(0), f.page(2), false, f.project())); // already directly before
    EXPECT_FALSE(mls::canReorder(f.page(2), f.page(3), true, f.project()));  // own set
    ASSERT_TRUE(mls::reorder(f.page(0), f.page(1), true, f.project()));
    EXPECT_EQ(f.groups(), (Indices{{1, 2, 3}, {0}}));
    EXPECT_FALSE(f.project().linkingPageOrder);

    EXPECT_FALSE(mls::canReorderPages(f.set({1}), f.page(2), false, f.project())); // already there
    EXPECT_FALSE(mls::canReorderPages(f.set({2}), f.page(2), false, f.project())); // onto itself
    EXPECT_FALSE(mls::canReorderPages(f.set({0}), f.page(2), false, f.project())); // other set
    ASSERT_TRUE(mls::reorderPages(f.set({3}), f.page(1), false, f.project()));
    EXPECT_EQ(f.groups(), (Indices{{3, 1, 2}, {0}}));
    EXPECT_EQ(f.project().linkingPageOrder, f.refs({3, 1, 2}));
}

TEST(ManualLinkingSetsEditTest, RemovingPages)
{
    // Removing the anchor of a set that stands out of natural order renames it by its next page.
    Fixture f(5, {{2, 3}});
    ASSERT_TRUE(mls::reorder(f.page(2), f.page(0), false, f.project()));
    EXPECT_EQ(f.groups(), (Indices{{2, 3}, {0}, {1}, {4}}));
    mls::removePages(f.set({2}), f.project());
    EXPECT_EQ(f.project().linkingSetOrder, (QList<PageRef>{f.page(3), f.page(0), f.page(1), f.page(4)}));
    // The other page of a two-page set becomes an ungrouped page.
    EXPECT_FALSE(f.project().manualLinkingSets);
    EXPECT_EQ(f.project().ungroupedLinkingPages, (QSet<PageRef>{f.page(3)}));

    const Project before = f.project();
    mls::removePages({}, f.project());
    EXPECT_EQ(f.project().ungroupedLinkingPages, before.ungroupedLinkingPages);
}

TEST(ManualLinkingSetsOrderTest, GroupsFollowInPlaceEditsOfTheOrders)
{
    Fixture f(3, {{1, 2}});
    Project& p = f.project();
    EXPECT_EQ(f.groups(), (Indices{{0}, {1, 2}}));
    p.linkingSetOrder = QList<PageRef>{f.page(1)};
    EXPECT_EQ(f.groups(), (Indices{{1, 2}, {0}}));
    p.linkingSetOrder->clear();
    EXPECT_EQ(f.groups(), (Indices{{0}, {1, 2}}));
    p.linkingPageOrder = QList<PageRef>{f.page(2)};
    EXPECT_EQ(f.groups(), (Indices{{0}, {1, 2}}));
    p.linkingPageOrder->prepend(f.page(2));
    p.linkingPageOrder->append(f.page(1));
    EXPECT_EQ(f.groups(), (Indices{{0}, {2, 1}}));
    p.manualLinkingSets->first().removeLast();
    EXPECT_EQ(f.groups(), (Indices{{0}, {1}, {2}}));
}

TEST(ManualLinkingSetsMergeAssignedTest, AProjectOpensWithOneSetPerStudent)
{
    Fixture f(3);
    f.b.student(QStringLiteral("A"), f.refs({0, 2}));
    MarkingDocument doc;
    doc.project = f.project();
    Preferences none;
    const MarkingDocument opened = MarkingDocument::fromData(doc.fileContents(), none);
    EXPECT_EQ(opened.project.manualLinkingSets, (QList<QList<PageRef>>{f.refs({0, 2})}));
}

} // namespace manual_linking_sets_test
