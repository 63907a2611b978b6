/*
 * Checks the way of a generated comment from queue to project, and the choices around it. When a
 * request is queued, proposalsAtQueue and currentEvidence record what the project held; save gets
 * both back with the finished text and writes it if the project still agrees with them. The other
 * tests cover which pupils are due, when to ask about repeating a run, which attempts are
 * remembered in the window state, and which model is chosen.
 */
#include "Zervikon/ProjectWindow/FeedbackQueue.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Five questions; Anouk graded on two of them, Bram on all five.
Project gradedClass()
{
    // The tests rely on the order here: Anouk is students[0] and Bram is students[1].
    Project p = test::classProject({"Anouk de Vries", "Bram Jansen"}, {"1", "2", "3", "4", "5"});
    const ScanFile scan = test::scanWithPages(4);
    p.scans.append(scan);
    p.students[0].setPages({test::page(scan, 0), test::page(scan, 1)});
    p.students[1].setPages({test::page(scan, 2), test::page(scan, 3)});
    // The 0 for question 2 is a real score and not a gap, so Anouk has two of five graded and her
    // evidence is partial.
    p.students[0].scores = {{"1", 2}, {"2", 0}};
    for (const Question& q : p.questions)
        p.students[1].scores.insert(q.number, 1);
    return p;
}

TEST(FeedbackQueue, AFinishedCommentIsWrittenOnlyWhenNothingChangedMeanwhile)
{
    const Project queued = gradedClass();
    const QUuid anouk = queued.students[0].id;
    // The flag is true here, where the evidence is partial, and false in the request further down,
    // where all five questions are graded.
    const FeedbackQueue::Request request{anouk, true};
    // Both records are taken before any row changes the project; taken later, they would agree
    // with the change and save could not notice it.
    const QMap<QUuid, QString> proposals = FeedbackQueue::proposalsAtQueue(queued, {anouk});
    const auto evidence = FeedbackQueue::currentEvidence(queued, request);
    ASSERT_TRUE(evidence);
    EXPECT_TRUE(evidence->isPartial());

    struct Case {
        const char* name;
        std::function<void(Project&)> meanwhile;
        bool written;
    };
    // The score row changes a 2 into a 1, so the number of graded questions stays two and the
    // refusal has to come from the score itself. In the last row Bram moves up to students[0], so
    // the pupil must be found by id and not by position.
    const QList<Case> cases = {
        {"nothing changed", [](Project&) {}, true},
        {"the teacher confirmed a comment", [](Project& p) { p.students[0].generalComment = QString("Goed gedaan."); }, false},
        {"another run proposed a text", [](Project& p) { p.students[0].generalCommentProposal = QString("Netjes."); }, false},
        {"a score changed", [](Project& p) { p.students[0].scores["1"] = 1; }, false},
        {"the pupil was removed", [](Project& p) { p.students.removeFirst(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per row, so that one change doesn't leak into the next.
        Project current = queued;
        c.meanwhile(current);
        // Copied after the change, so the comparison below shows what save did and not what the
        // row did.
        const Project before = current;
        const bool written = FeedbackQueue::save(current, request, proposals, *evidence, "Sterk begin.",
                                                 {LocalRecognitionModel::rules});
        EXPECT_EQ(written, c.written);
        if (!written) {
            EXPECT_EQ(test::encoded(current), test::encoded(before));
            // The checks below read students[0], which is Bram once Anouk has been removed.
            continue;
        }
        EXPECT_EQ(current.students[0].generalCommentProposal, QString("Sterk begin."));
        EXPECT_EQ(current.students[0].generalCommentProposalWasPartial, true);
        EXPECT_EQ(current.students[0].generalCommentModels, (QSet<LocalRecognitionModel>{LocalRecognitionModel::rules}));
    }

    // A later proposal from complete results removes the partial flag and keeps earlier models.
    Project complete = queued;
    // Sets up the state that the successful save above leaves behind.
    complete.students[0].generalCommentProposal = QString("Sterk begin.");
    complete.students[0].generalCommentProposalWasPartial = true;
    complete.students[0].generalCommentModels = QSet<LocalRecognitionModel>{LocalRecognitionModel::rules};
    // Also overwrites her earlier 2 and 0, which is harmless because the evidence is taken
    // afterwards.
    for (const Question& q : complete.questions)
        complete.students[0].scores.insert(q.number, 1);
    const FeedbackQueue::Request full{anouk, false};
    const auto fullEvidence = FeedbackQueue::currentEvidence(complete, full);
    ASSERT_TRUE(fullEvidence);
    EXPECT_FALSE(fullEvidence->isPartial());
    // An existing proposal doesn't block saving as such: "Sterk begin." was already there when
    // this request was queued, so nothing changed meanwhile.
    ASSERT_TRUE(FeedbackQueue::save(complete, full, FeedbackQueue::proposalsAtQueue(complete, {anouk}), *fullEvidence,
                                    "Alles gemaakt.", {LocalRecognitionModel::qwen}));
    // The flag is cleared rather than set to false, so a complete proposal looks the same as one
    // that was never partial.
    EXPECT_EQ(complete.students[0].generalCommentProposalWasPartial, std::nullopt);
    EXPECT_EQ(complete.students[0].generalCommentModels,
              (QSet<LocalRecognitionModel>{LocalRecognitionModel::rules, LocalRecognitionModel::qwen}));
}

TEST(FeedbackQueue, DuePupilsTheRepeatQuestionAndTheAttempts)
{
    Project p = gradedClass();
    const QUuid anouk = p.students[0].id;
    const QUuid bram = p.students[1].id;
    // Being partly graded is enough to be due: Anouk is listed with two of five scores.
    EXPECT_EQ(FeedbackQueue::studentsNeedingFeedback(p), (QList<QUuid>{anouk, bram}));
    // Comments from other models ask nothing; one from the model in use asks for the first such pupil.
    p.students[1].generalCommentModels = QSet<LocalRecognitionModel>{LocalRecognitionModel::qwen};
    // Anouk has no recorded models and Bram has just qwen, so asking about rules finds nobody.
    EXPECT_EQ(FeedbackQueue::repeatedWith(p, {anouk, bram}, LocalRecognitionModel::rules), std::nullopt);
    EXPECT_EQ(FeedbackQueue::repeatedWith(p, {anouk, bram}, LocalRecognitionModel::qwen), bram);
    // Pupils that became due while the confirmation was open are not queued by that action.
    Project later = p;
    later.students[0].generalComment = QString("Bevestigd.");
    later.students.append(test::student("Cas Visser"));
    later.students.last().scores.insert("1", 1);
    // Anouk drops out because her comment is now confirmed, and Cas because he wasn't in the list
    // that was asked about.
    EXPECT_EQ(FeedbackQueue::stillDue(later, {anouk, bram}), (QList<QUuid>{bram}));

    WindowState state;
    FeedbackQueue::rememberAttempts(state, p, {anouk});
    // Nothing is remembered while automatic recognition is off, which is how a new WindowState
    // starts.
    EXPECT_TRUE(state.automaticFeedbackAttempts.isEmpty());
    state.preferences.automaticallyStartsLocalRecognition = true;
    // The random id belongs to no pupil and must leave no entry.
    FeedbackQueue::rememberAttempts(state, p, {anouk, QUuid::createUuid()});
    EXPECT_EQ(state.automaticFeedbackAttempts.keys(), (QList<QUuid>{anouk}));
    // An attempt is stored as the scores it was based on, the 0 included, so it can be compared
    // with later scores.
    EXPECT_EQ(state.automaticFeedbackAttempts.value(anouk), (QMap<QString, qint64>{{"1", 2}, {"2", 0}}));
}

TEST(FeedbackQueue, TheModelThatWouldWriteTheCommentsNow)
{
    using M = LocalRecognitionModel;
    // The local model goes first when it is ready, whatever else is available; the fixed rules are
    // the last resort when neither is there.
    const struct {
        bool localReady;
        bool appleAvailable;
        M model;
        const char* name;
    } cases[] = {
        {true, true, M::qwen, "Qwen"},
        {true, false, M::qwen, "Qwen"},
        {false, true, M::appleIntelligence, "Apple Intelligence"},
        {false, false, M::rules, "Vaste regels"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackQueue::preferredModel(c.localReady, c.appleAvailable), c.model);
        EXPECT_EQ(FeedbackQueue::modelName(c.model), c.name);
    }
    const FeedbackQueue::RepeatConfirmation ask = FeedbackQueue::repeatConfirmation(M::qwen);
    // The name in the text is the one modelName gives. The promise to leave confirmed comments
    // alone matches stillDue, which dropped Anouk above.
    EXPECT_EQ(ask.message, "Dit project is al verwerkt met Qwen. Alleen ontbrekende en nog niet bevestigde opmerkingen "
                           "worden opnieuw gemaakt.");
}

} // namespace
} // namespace zv
