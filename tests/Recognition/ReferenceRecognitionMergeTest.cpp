/*
 * Checks how ReferenceRecognitionMerge::apply turns recognised sections into question frames by
 * comparing whole Question values before and after a merge. The helpers build a question, give it
 * existing frames, and derive the primary locations from the section lists before calling apply.
 * The tests pass two snapshots, the current questions and those present when recognition started,
 * because a difference between them blocks new frames. One further test covers the case where
 * existing frames are replaced: two lettered parts that share one frame without a recorded origin.
 */
#include "Zervikon/Recognition/ReferenceRecognitionMerge.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace zv;

namespace {

using Origin = Question::ReferenceFrameOrigin;

Question mergeQuestion(const QString& number)
{
    Question q;
    // Copies of the returned question keep this id, so a relabelled or framed copy still counts as
    // the same question with different content.
    q.id = QUuid::createUuid();
    q.number = number;
    return q;
}

// Needs at least one part, because the page is taken from the first. The setter wants an origin,
// so a missing one goes in as automatic and is then cleared again, leaving frames with no recorded
// origin.
Question framed(Question q, const QList<ReferenceFragment>& parts, std::optional<Origin> origin,
                InputKind kind = InputKind::exercise)
{
    q.setReferencePage(parts.first().page, kind);
    q.setReferenceParts(parts, kind, origin.value_or(Origin::automatic));
    if (!origin)
        q.exerciseFrameOrigin.reset(); // saved before frames recorded their origin
    return q;
}

QList<Question> merged(const QList<Question>& current, const QList<Question>& started,
                       const QMap<QString, QList<ReferenceLocation>>& sections, bool preserving = false,
                       qint64 pageCount = 3, InputKind kind = InputKind::exercise)
{
    // The primary location of a label is the first of its sections, so each list passed in must
    // hold at least one entry.
    QMap<QString, ReferenceLocation> primary;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        primary.insert(it.key(), it->first());
    return ReferenceRecognitionMerge::apply(current, started, kind, pageCount, primary, sections, preserving);
}

} // namespace

TEST(ReferenceRecognitionMerge, FramesGoOnlyToQuestionsWithoutFramesThatNobodyTouched)
{
    const Question fresh = mergeQuestion("1");
    // On page 2 the sections cover 0.2 to 0.3 and 0.5 to 0.6, so the joined frame runs from 0.2 to
    // 0.6. Page 3 is a valid index only because these calls pass a page count of 4.
    const QMap<QString, QList<ReferenceLocation>> found = {
        {"1", {{2, QRectF(0.1, 0.2, 0.8, 0.1)}, {2, QRectF(0.2, 0.5, 0.5, 0.1)}, {3, QRectF(0.1, 0.1, 0.8, 0.1)}}}};

    const QList<Question> result = merged({fresh}, {fresh}, found, false, 4);
    const Question& q = result.first();
    EXPECT_EQ(q.referencePage(InputKind::exercise), 2);
    EXPECT_EQ(q.referenceFrameOrigin(InputKind::exercise), Origin::automatic);
    ASSERT_TRUE(q.exerciseParts);
    // One full-width frame per page: the primary region and a continuation on page 2 are joined.
    EXPECT_EQ(*q.exerciseParts, (QList<ReferenceFragment>{{2, QRectF(0, 0.2, 1, (0.5 + 0.1) - 0.2)}, {3, QRectF(0, 0.1, 1, 0.1)}}));

    // The teacher drew a frame while recognition ran: it stays.
    const Question drawn = framed(fresh, {{0, QRectF(0, 0.3, 1, 0.2)}}, Origin::manual);
    EXPECT_EQ(merged({drawn}, {fresh}, found, false, 4), QList<Question>{drawn});
    // Frames of an earlier recognition stay too.
    const Question earlier = framed(fresh, {{1, QRectF(0, 0.3, 1, 0.2)}}, Origin::automatic);
    EXPECT_EQ(merged({earlier}, {earlier}, found, false, 4), QList<Question>{earlier});
    // Manual origin without frames gets none.
    Question manualEmpty = fresh;
    manualEmpty.exerciseFrameOrigin = Origin::manual;
    EXPECT_EQ(merged({manualEmpty}, {manualEmpty}, found, false, 4), QList<Question>{manualEmpty});
    // Added or relabelled during the run.
    Question relabelled = fresh;
    relabelled.number = "1a";
    // The sections are keyed by the new label, so a lookup by number would succeed. What holds the
    // frames back is that the number differs from the one in the started list.
    EXPECT_EQ(merged({relabelled}, {fresh}, {{"1a", found["1"]}}, false, 4), QList<Question>{relabelled});
    // With an empty started list the question counts as added during the run.
    EXPECT_EQ(merged({fresh}, {}, found, false, 4), QList<Question>{fresh});
    // The other reference PDF and the other kinds are left alone.
    EXPECT_FALSE(merged({fresh}, {fresh}, found, false, 4, InputKind::solution).first().exerciseParts);
    EXPECT_EQ(merged({fresh}, {fresh}, found, false, 4, InputKind::scan), QList<Question>{fresh});
}

TEST(ReferenceRecognitionMerge, SectionsThatCannotBeFramedAreDropped)
{
    Question q = mergeQuestion("2");
    q.suppressedExercisePages = QSet<qint64>{1};
    struct Case {
        const char* name;
        QList<ReferenceLocation> sections;
        std::optional<QList<ReferenceFragment>> frames;
    };
    // Pages count from zero and the default page count is 3, so index 3 is the first one refused.
    // The section starting at x = 1.2 misses the page altogether, while the one from 0.9 to 1.2 is
    // cut at 1.0 and keeps a height of 0.1.
    const QList<Case> cases = {
        {"suppressed page", {{1, QRectF(0.1, 0.1, 0.5, 0.1)}}, std::nullopt},
        {"beyond the page count", {{3, QRectF(0.1, 0.1, 0.5, 0.1)}}, std::nullopt},
        {"outside the page", {{0, QRectF(1.2, 0.1, 0.5, 0.1)}}, std::nullopt},
        {"partly outside", {{0, QRectF(0.1, 0.9, 0.5, 0.3)}}, QList<ReferenceFragment>{{0, QRectF(0, 0.9, 1, 1.0 - 0.9)}}},
        {"kept after a dropped one",
         {{1, QRectF(0.1, 0.1, 0.5, 0.1)}, {2, QRectF(0.1, 0.1, 0.5, 0.1)}},
         QList<ReferenceFragment>{{2, QRectF(0, 0.1, 1, 0.1)}}},
    };
    for (const Case& c : cases) {
        const Question result = merged({q}, {q}, {{"2", c.sections}}).first();
        // Comparing the optionals makes a dropped section mean no parts at all, not an empty list.
        EXPECT_EQ(result.exerciseParts, c.frames) << c.name;
    }
    // Found by heading only in the sections (no primary location): nothing.
    EXPECT_EQ(ReferenceRecognitionMerge::apply({q}, {q}, InputKind::exercise, 3, {}, {{"2", {{0, QRectF(0, 0, 1, 1)}}}},
                                               false),
              QList<Question>{q});
}

TEST(ReferenceRecognitionMerge, SharedLegacyFrameOfPartsIsSplit)
{
    // The shared frame runs from 0.20 to 0.70. The sections below split it into 0.21 to 0.40 for
    // 2a and 0.41 to 0.69 for 2b.
    const ReferenceFragment sharedFrame{1, QRectF(0, 0.20, 1, 0.50)};
    const Question a = framed(mergeQuestion("2a"), {sharedFrame}, std::nullopt);
    const Question b = framed(mergeQuestion("2b"), {sharedFrame}, std::nullopt);
    // The missing origin matters here: frames recorded as automatic are kept by a merge, as the
    // first test shows.
    ASSERT_FALSE(a.exerciseFrameOrigin);
    const auto sectionsWith = [](QRectF ra, QList<ReferenceLocation> sb) {
        return QMap<QString, QList<ReferenceLocation>>{{"2a", {{1, ra}}}, {"2b", sb}};
    };
    const QRectF ra(0.1, 0.21, 0.8, 0.19), rb(0.1, 0.41, 0.8, 0.28);

    const QList<Question> split = merged({a, b}, {a, b}, sectionsWith(ra, {{1, rb}}));
    EXPECT_EQ(*split[0].exerciseParts, (QList<ReferenceFragment>{{1, QRectF(0, 0.21, 1, 0.19)}}));
    EXPECT_EQ(*split[1].exerciseParts, (QList<ReferenceFragment>{{1, QRectF(0, 0.41, 1, 0.28)}}));
    EXPECT_EQ(split[1].exerciseFrameOrigin, Origin::automatic);

    struct Case {
        const char* name;
        QRectF a;
        QList<ReferenceLocation> b;
        bool preserving;
    };
    // Each case changes one condition of the split above. 2b ending at 0.41 + 0.32 = 0.73 passes
    // 0.72, and 2a ending at 0.21 + 0.205 = 0.415 lies 0.005 below the top of 2b.
    const QList<Case> kept = {
        {"preserving existing frames", ra, {{1, rb}}, true},
        {"2b reaches below 0.72", ra, {{1, QRectF(0.1, 0.41, 0.8, 0.32)}}, false},
        {"2a ends more than 0.004 below the top of 2b", QRectF(0.1, 0.21, 0.8, 0.205), {{1, rb}}, false},
        {"2b spans two pages", ra, {{1, rb}, {2, QRectF(0.1, 0.1, 0.8, 0.1)}}, false},
    };
    for (const Case& c : kept) {
        const QList<Question> result = merged({a, b}, {a, b}, sectionsWith(c.a, c.b), c.preserving);
        EXPECT_EQ(result, (QList<Question>{a, b})) << c.name;
    }
    // One part alone never splits its frame.
    EXPECT_EQ(merged({a}, {a}, {{"2a", {{1, ra}}}}), QList<Question>{a});
    // Exactly at the limit: 2a ending 0.004 below the top of 2b still splits.
    const QList<Question> touching = merged({a, b}, {a, b}, sectionsWith(QRectF(0.1, 0.21, 0.8, 0.2), {{1, rb}}));
    // Both inputs have no origin, so a recorded one shows that the merge wrote new frames.
    EXPECT_TRUE(touching[0].exerciseFrameOrigin);
}
