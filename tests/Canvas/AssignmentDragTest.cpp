// Assignment drags: the payload codec, the project check, the drag session's commit after the
// drag, set-header positions, and the drop rules fed with synthetic drag events.
#include "Zervikon/Canvas/AssignmentDropRules.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/ScanFile.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AssignmentDragTest {

using Item = AssignmentDragItem;

// The refused JSON payloads further down spell out these same ids, so a payload carrying a
// well-formed id is refused because of one of its other fields.
const QUuid studentA = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
const QUuid scanA = QUuid::fromString(QStringLiteral("{22222222-2222-2222-2222-222222222222}"));

// Wires real drop rules to a real drag session, with the host's answers replaced by values a test
// can change. The configured lambdas capture this and the rules hold a pointer to the session
// member, so an instance has to stay where it was built: a copy would still act on the original's
// session, region and applied list.
struct Canvas {
    AssignmentDragSession session;
    AssignmentDropRules<int> rules;
    QList<std::pair<Item, AssignmentDropPlacement<int>>> applied;
    // Works in page fractions and centres a 0.2 by 0.04 box on the pointer. A drop at (50, 70) on
    // the first page is the fraction (0.5, 0.5), which gives the box (0.4, 0.48, 0.2, 0.04).
    std::function<std::optional<QRectF>(const Item&, const int&, QPointF, const QList<QRectF>&)> region =
        [](const Item&, const int&, QPointF p, const QList<QRectF>&) {
            return std::optional(QRectF(p.x() - 0.1, p.y() - 0.02, 0.2, 0.04));
        };
    bool belongs = true;

    Canvas()
    {
        AssignmentDropConfiguration<int> c;
        c.session = &session;
        // Goes through the member at each call instead of copying the function, so a test that
        // assigns a new region after construction changes what the rules see.
        c.region = [this](const Item& i, const int& k, QPointF p, const QList<QRectF>& b) { return region(i, k, p, b); };
        c.apply = [this](const Item& i, const AssignmentDropPlacement<int>& p) {
            applied.append({i, p});
            return true;
        };
        c.fullWidth = [](const Item&) { return false; };
        c.belongs = [this](const Item&) { return belongs; };
        rules.configuration = c;
        // Returns no text boxes by default, so placements depend on the pointer and the region
        // function alone unless a test installs its own loader.
        rules.text.loader = [](const QByteArray&, qint64, const std::atomic_bool&) { return QList<QRectF>(); };
    }
    // Three 100 × 140 pages one below the other, 20 apart.
    AssignmentDropHost<int> host() const
    {
        // The page frames span y 0 to 140, 160 to 300 and 320 to 460. Points such as y = 150 or y
        // = 305 therefore lie inside the bounds but on no page, which the placement tests rely on.
        AssignmentDropHost<int> h;
        h.bounds = QRectF(0, 0, 100, 480);
        h.pages = {0, 1, 2};
        h.pageInfo = [](const int& i) -> std::optional<AssignmentDropPage<int>> {
            if (i < 0 || i > 2)
                return std::nullopt;
            AssignmentDropPage<int> page;
            page.key = i;
            page.index = i;
            page.frame = QRectF(0, i * 160, 100, 140);
            page.data = QByteArray("pdf");
            page.knownText = [] { return std::optional<QList<QRectF>>(); };
            return page;
        };
        // Captures a copy of pageInfo, since h is a local that is returned by value. The copy also
        // means that replacing pageInfo on a host later does not change what locate answers.
        h.locate = [pageInfo = h.pageInfo](QPointF p) -> std::optional<AssignmentDropPage<int>> {
            for (int i = 0; i < 3; ++i)
                if (auto page = pageInfo(i); page && page->frame.contains(p))
                    return page;
            return std::nullopt;
        };
        return h;
    }
    AssignmentDropEvent event(QPointF at, Qt::KeyboardModifiers modifiers = {}, qint64 sequence = 1) const
    {
        // Builds the event a genuine drag of this session would deliver: the session itself as
        // source and the encoding of the item being dragged. Without a running drag the payload is
        // empty. Tests for refused drags start from this event and change one field.
        AssignmentDropEvent e;
        e.source = &session;
        e.payload = session.payload() ? AssignmentLinkDrag::encode(session.payload()->item) : QByteArray();
        e.position = at;
        e.modifiers = modifiers;
        e.sequence = sequence;
        return e;
    }
};

} // namespace AssignmentDragTest

using namespace AssignmentDragTest;

TEST(AssignmentLinkDrag, EveryItemSurvivesTheCodec)
{
    // Covers each factory with at least one item, and scanPages both with and without the
    // suggested student, because that optional field has to come back absent when it was absent.
    const QList<Item> items{
        Item::student(studentA),
        Item::studentQuestion(studentA, "2a"),
        Item::referenceQuestion(InputKind::solution, "3"),
        Item::referenceQuestion(InputKind::exercise, "Opgave 1"),
        Item::scanPages({PageRef{scanA, 0}, PageRef{scanA, 4}}, studentA),
        Item::scanPages({PageRef{scanA, 1}}),
        Item::scanSet({PageRef{scanA, 2}, PageRef{scanA, 3}}),
    };
    for (const Item& item : items)
        EXPECT_EQ(AssignmentLinkDrag::decode(AssignmentLinkDrag::encode(item)), item) << AssignmentLinkDrag::encode(item).constData();
}

TEST(AssignmentLinkDrag, MalformedPayloadsDecodeToNothing)
{
    // Being valid JSON is not enough. "[]" parses but is no object, pages -1 and 1.5 are numbers
    // but not page indices, a question number of only spaces counts as missing, and "scan" is not
    // accepted as a reference document.
    const QList<QByteArray> payloads{
        "",
        "\x01",
        "not json",
        "[]",
        R"({"kind":"teacher","student":"11111111-1111-1111-1111-111111111111"})",
        R"({"kind":"student","student":"00000000-0000-0000-0000-000000000000"})",
        R"({"kind":"student","student":42})",
        R"({"kind":"studentQuestion","student":"11111111-1111-1111-1111-111111111111","number":"  "})",
        R"({"kind":"referenceQuestion","document":"scan","number":"1"})",
        R"({"kind":"scanSet","pages":[{"scan":"22222222-2222-2222-2222-222222222222","page":-1}]})",
        R"({"kind":"scanSet","pages":[{"scan":"22222222-2222-2222-2222-222222222222","page":1.5}]})",
        R"({"kind":"scanPages","pages":[{"page":1}]})",
        R"({"kind":"scanPages","pages":[],"suggestedStudent":"nope"})",
    };
    for (const QByteArray& payload : payloads)
        EXPECT_FALSE(AssignmentLinkDrag::decode(payload)) << payload.constData();
}

TEST(AssignmentLinkDrag, ItemsMustNameThingsOfTheProject)
{
    Project project = classProject({"Anouk de Vries"}, {"1", "2a"});
    // The scan has two pages, so index 1 is the last one that belongs to the project and index 2
    // is just past the end.
    project.scans.append(ScanFile(scanA, "scans.pdf", blankPdf(2)));
    const QUuid pupil = project.students.first().id;
    EXPECT_TRUE(AssignmentLinkDrag::belongsTo(Item::student(pupil), project));
    EXPECT_FALSE(AssignmentLinkDrag::belongsTo(Item::student(QUuid::createUuid()), project));
    EXPECT_TRUE(AssignmentLinkDrag::belongsTo(Item::studentQuestion(pupil, "2a"), project));
    EXPECT_FALSE(AssignmentLinkDrag::belongsTo(Item::studentQuestion(pupil, "9"), project));
    EXPECT_FALSE(AssignmentLinkDrag::belongsTo(Item::referenceQuestion(InputKind::solution, "1"), project));
    // The same reference question is refused before this assignment and accepted after it: a
    // question number known to the project does not suffice while the document it refers to is
    // absent.
    project.solution = blankPdf(1);
    EXPECT_TRUE(AssignmentLinkDrag::belongsTo(Item::referenceQuestion(InputKind::solution, "1"), project));
    EXPECT_TRUE(AssignmentLinkDrag::belongsTo(Item::scanSet({PageRef{scanA, 1}}), project));
    EXPECT_FALSE(AssignmentLinkDrag::belongsTo(Item::scanSet({PageRef{scanA, 2}}), project));
    EXPECT_FALSE(AssignmentLinkDrag::belongsTo(Item::scanSet({}), project));
    // Page 0 exists here, so the unknown suggested student alone is enough to refuse the item.
    EXPECT_FALSE(AssignmentLinkDrag::belongsTo(Item::scanPages({PageRef{scanA, 0}}, QUuid::createUuid()), project));
}

TEST(AssignmentDragSession, ADropTakesEffectOnlyAfterADragThatEndsWithCopyOrMove)
{
    // Deferred work runs when the test calls runDue(), which lets it look at the state between the
    // end of the drag and the moment the effect takes place.
    ScopedMainScheduler clock;
    for (const auto [operation, applies] : {std::pair{Qt::CopyAction, true}, std::pair{Qt::MoveAction, true},
                                            std::pair{Qt::IgnoreAction, false}}) {
        AssignmentDragSession session;
        int runs = 0;
        ASSERT_TRUE(session.begin(Item::student(studentA), "Anouk"));
        EXPECT_FALSE(session.begin(Item::scanSet({}), "ander")) << "a second drag while one runs is ignored";
        // Only hands over the effect. Running the due work while the drag is still going must
        // leave the count at 0, because the outcome of the drag is not known yet.
        session.acceptDrop([&] { ++runs; });
        clock.scheduler.runDue();
        EXPECT_EQ(runs, 0);
        // Clears the payload at once but leaves the effect for the scheduler. After the next
        // runDue() the count is 1 for copy and move, and stays 0 for ignore.
        session.finish(operation);
        EXPECT_FALSE(session.payload());
        EXPECT_EQ(runs, 0) << "the effect runs after the drag has ended";
        clock.scheduler.runDue();
        EXPECT_EQ(runs, applies ? 1 : 0);
    }
}

TEST(AssignmentDragSession, PrepareIsSkippedForADragThatEndedAndItemsAreOnlyForItsOwnDrags)
{
    ScopedMainScheduler clock;
    AssignmentDragSession session, other;
    int prepared = 0;
    // The third argument is a callback that is put off rather than run inside begin. Here finish
    // comes before the first runDue(), so the callback must find its drag gone and not run.
    session.begin(Item::student(studentA), "Anouk", [&](const Item&) { ++prepared; });
    // The item is given out only when the event source is this very session; another session or a
    // null source gets nothing.
    EXPECT_TRUE(session.item(&session));
    EXPECT_FALSE(session.item(&other));
    EXPECT_FALSE(session.item(nullptr));
    EXPECT_TRUE(session.matches(&session, AssignmentLinkDrag::encode(Item::student(studentA))));
    // The right source is not sufficient: the payload also has to describe the item this session
    // is dragging.
    EXPECT_FALSE(session.matches(&session, AssignmentLinkDrag::encode(Item::student(QUuid::createUuid()))));
    session.finish(Qt::IgnoreAction);
    clock.scheduler.runDue();
    EXPECT_EQ(prepared, 0);

    // With no drag running the mask is copy alone. Dragging a scan set adds move, as the two
    // checks after the next begin show.
    EXPECT_EQ(session.operationMask(), Qt::CopyAction);
    session.begin(Item::scanSet({PageRef{scanA, 0}}), "Set 1");
    EXPECT_EQ(session.operationMask(), Qt::CopyAction | Qt::MoveAction);
    EXPECT_TRUE(session.isMovingSets());
}

TEST(AssignmentDragSession, SetHeaderPositionsAndDragImageSizes)
{
    using P = AssignmentSetDropPosition;
    EXPECT_EQ(AssignmentSetDrop::at(19, 50, 10), P::before);
    EXPECT_EQ(AssignmentSetDrop::at(25, 50, 10), P::onHeader);
    EXPECT_EQ(AssignmentSetDrop::at(41, 50, 10), P::after);
    // Without a third argument there is no on-header zone and the height is split in the middle:
    // 24.9 of 50 is before, and 25 itself already counts as after.
    EXPECT_EQ(AssignmentSetDrop::at(24.9, 50, std::nullopt), P::before);
    EXPECT_EQ(AssignmentSetDrop::at(25, 50, std::nullopt), P::after);
    // The width is the text width plus 22, rounded up and capped at 300: 100.2 gives 122.2 and so
    // 123, while 278.5 gives 300.5 and is held at 300. The height stays 24.
    EXPECT_EQ(AssignmentDragSession::dragImageSize(0), QSize(22, 24));
    EXPECT_EQ(AssignmentDragSession::dragImageSize(278.5), QSize(300, 24));
    EXPECT_EQ(AssignmentDragSession::dragImageSize(100.2), QSize(123, 24));
}

TEST(AssignmentDropRules, RefusesForeignAlteredAndUnknownDrags)
{
    Canvas canvas;
    canvas.session.begin(Item::student(studentA), "Anouk");
    const auto host = canvas.host();
    // Shows that the unaltered event is accepted, so the refusals below come from the one thing
    // each of them changes.
    EXPECT_EQ(canvas.rules.update(canvas.event({50, 50}), host, false).operation, Qt::CopyAction);

    AssignmentDropEvent foreign = canvas.event({50, 50});
    foreign.source = nullptr; // another application
    EXPECT_EQ(canvas.rules.update(foreign, host, false).operation, Qt::IgnoreAction);
    AssignmentDragSession other;
    // The payload still matches the running drag, so this refusal rests on the source alone.
    foreign.source = &other;
    EXPECT_EQ(canvas.rules.update(foreign, host, false).operation, Qt::IgnoreAction);
    AssignmentDropEvent altered = canvas.event({50, 50});
    altered.payload = AssignmentLinkDrag::encode(Item::student(QUuid::createUuid()));
    EXPECT_EQ(canvas.rules.update(altered, host, false).operation, Qt::IgnoreAction);
    // Perform checks the event for itself and does not lean on an earlier update having refused
    // it.
    EXPECT_FALSE(canvas.rules.perform(altered, host));

    canvas.belongs = false; // the student is not in the current project
    EXPECT_EQ(canvas.rules.update(canvas.event({50, 50}), host, false).operation, Qt::IgnoreAction);
    EXPECT_FALSE(canvas.rules.perform(canvas.event({50, 50}), host));
}

TEST(AssignmentDropRules, WhatLandsWhere)
{
    Canvas canvas;
    const auto host = canvas.host();
    canvas.session.begin(Item::scanSet({PageRef{scanA, 0}}), "Set");
    EXPECT_FALSE(canvas.rules.update(canvas.event({50, 50}), host, false).placement) << "a set never lands on a page";
    canvas.session.finish(Qt::IgnoreAction);

    canvas.session.begin(Item::scanPages({PageRef{scanA, 0}}, studentA), "Pagina 1");
    // Shift and Option are held on purpose: for scan pages they change nothing, and the result is
    // the plain box around the pointer, (50/100, 70/140) less half the box size.
    auto update = canvas.rules.update(canvas.event({50, 70}, Qt::ShiftModifier | Qt::AltModifier), host, false);
    ASSERT_TRUE(update.placement) << "pages with a suggested student land as that student";
    EXPECT_EQ(update.placement->fragments.keys(), QList<int>{0});
    EXPECT_EQ(update.placement->fragments.value(0), QRectF(0.4, 0.48, 0.2, 0.04));
    EXPECT_FALSE(canvas.rules.update(canvas.event({50, 150}), host, false).placement) << "between pages";
    canvas.session.finish(Qt::IgnoreAction);

    // Replaces the region for the rest of the test with a fixed 0.8 by 0.1 box and no region on
    // key 2, the third page. The rules pick this up because their configuration calls through the
    // member.
    canvas.region = [](const Item&, const int& page, QPointF, const QList<QRectF>&) {
        return page == 2 ? std::nullopt : std::optional(QRectF(0.1, 0.5, 0.8, 0.1));
    };
    canvas.session.begin(Item::studentQuestion(studentA, "2a"), "Vraag 2a");
    EXPECT_FALSE(canvas.rules.update(canvas.event({50, 400}), host, false).placement) << "the host refuses page 3";
    update = canvas.rules.update(canvas.event({50, 70}, Qt::AltModifier), host, false);
    ASSERT_TRUE(update.placement);
    EXPECT_NEAR(update.placement->fragments.value(0).width(), 0.16, 1e-9) << "Option gives one exam-grid row";
    EXPECT_NEAR(update.placement->fragments.value(0).height(), AssignmentDropGeometry::examGridRowHeight, 1e-9);

    // Anchored on page 1, stretched with Shift to page 2 and, between pages, the page above counts.
    canvas.rules.update(canvas.event({50, 70}, {}, 2), host, false);
    // The call before this one, without Shift, set the anchor on the first page; y = 230 lies on
    // the second. All calls of this stretch carry sequence 2, where the earlier events used the
    // default 1.
    update = canvas.rules.update(canvas.event({50, 230}, Qt::ShiftModifier, 2), host, false);
    ASSERT_TRUE(update.placement);
    EXPECT_EQ(update.placement->orderedPages, (QList<int>{0, 1}));
    // y = 305 falls in the gap between 300 and 320, so the stretch ends on the second page and its
    // pages stay 0 and 1.
    const auto between = canvas.rules.update(canvas.event({50, 305}, Qt::ShiftModifier, 2), host, false);
    ASSERT_TRUE(between.placement);
    EXPECT_EQ(between.placement->orderedPages, (QList<int>{0, 1}));
    // One refused page voids the whole stretch; it is not shortened to the pages that would accept
    // it.
    EXPECT_FALSE(canvas.rules.update(canvas.event({50, 400}, Qt::ShiftModifier, 2), host, false).placement)
        << "a stretch onto a refused page";
}

TEST(AssignmentDropRules, PerformAppliesThePlacementOfTheDropAfterTheDragEnds)
{
    ScopedMainScheduler clock;
    Canvas canvas;
    const auto host = canvas.host();
    canvas.session.begin(Item::student(studentA), "Anouk");
    // Success here means the drop was accepted, not applied. The hover state is cleared
    // immediately, while the applied list stays empty even after runDue() until the session
    // finishes with copy.
    ASSERT_TRUE(canvas.rules.perform(canvas.event({50, 70}), host));
    EXPECT_FALSE(canvas.rules.isDraggingOverCanvas());
    clock.scheduler.runDue();
    EXPECT_TRUE(canvas.applied.isEmpty());
    canvas.session.finish(Qt::CopyAction);
    clock.scheduler.runDue();
    ASSERT_EQ(canvas.applied.size(), 1);
    EXPECT_EQ(canvas.applied.first().first, Item::student(studentA));
    EXPECT_EQ(canvas.applied.first().second.start, 0);
}

TEST(AssignmentDropRules, TextBoxesLoadOffTheUIThreadOncePerDocumentBytes)
{
    Canvas canvas;
    // Atomic because the loader increments it on another thread while the test thread reads it.
    std::atomic_int loads = 0;
    canvas.rules.text.loader = [&](const QByteArray& data, qint64, const std::atomic_bool&) {
        ++loads;
        // The box depends on the bytes, y = 0.4 for the original data and 0.6 for "new", so a
        // placement reveals which version of the document its text came from.
        return QList<QRectF>{data == "new" ? QRectF(0.1, 0.6, 0.5, 0.05) : QRectF(0.1, 0.4, 0.5, 0.05)};
    };
    canvas.region = [](const Item&, const int&, QPointF, const QList<QRectF>& boxes) {
        return boxes.isEmpty() ? std::optional(QRectF(0, 0, 1, 0.1)) : std::optional(boxes.first());
    };
    canvas.session.begin(Item::student(studentA), "Anouk");
    auto host = canvas.host();
    auto first = canvas.rules.update(canvas.event({50, 70}), host, false);
    ASSERT_TRUE(first.placement);
    EXPECT_EQ(first.placement->fragments.value(0), QRectF(0, 0, 1, 0.1)) << "the fallback while the text loads";
    // Keeps processing events while it waits, so a result delivered through the event loop can
    // arrive; the next update then places on the loaded box.
    QTRY_VERIFY(!canvas.rules.text.isLoading(0));
    EXPECT_EQ(canvas.rules.update(canvas.event({50, 70}), host, false).placement->fragments.value(0),
              QRectF(0.1, 0.4, 0.5, 0.05));
    canvas.rules.update(canvas.event({50, 70}), host, false);
    EXPECT_EQ(loads.load(), 1);

    const auto pageInfo = host.pageInfo;
    // Keeps the page key at 0 and changes only the bytes, so a cache that looked at the key alone
    // would go on using the old boxes. The lambda calls the saved copy of the earlier function,
    // not itself.
    host.pageInfo = [pageInfo](const int& i) {
        auto page = pageInfo(i);
        if (page)
            page->data = QByteArray("new");
        return page;
    };
    // Has to be rebuilt too, since the old locate still holds the earlier pageInfo and would
    // deliver the old bytes.
    host.locate = [pageInfo = host.pageInfo](QPointF p) { return p.y() < 140 ? pageInfo(0) : std::nullopt; };
    canvas.rules.update(canvas.event({50, 70}), host, false);
    QTRY_VERIFY(!canvas.rules.text.isLoading(0));
    EXPECT_EQ(canvas.rules.update(canvas.event({50, 70}), host, false).placement->fragments.value(0),
              QRectF(0.1, 0.6, 0.5, 0.05));
    EXPECT_EQ(loads.load(), 2);
}
