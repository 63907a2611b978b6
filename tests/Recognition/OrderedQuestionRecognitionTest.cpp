#include "Zervikon/Recognition/OrderedQuestionRecognition.h"

#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::OrderedQuestionRecognition;

namespace ordered_question_recognition_test {

struct PassFixture {
    Project project;
    PageRef first, second;
    QUuid pupil;
    PassFixture()
    {
        test::ProjectBuilder b;
        const int scan = b.scan(2);
        first = b.page(scan, 0);
        second = b.page(scan, 1);
        b.student("Anouk de Vries", {first, second});
        for (const char* n : {"1", "2A", "3"})
            b.question(n, 3);
        project = b.project;
        pupil = project.students[0].id;
        project.ocr.insert(first, PageAnalysis());
        project.ocr.insert(second, PageAnalysis());
    }
    Internal::GroupResult group(const QMap<QString, QuestionCandidate>& positions) const
    {
        Internal::GroupResult g;
        g.id = pupil.toString(QUuid::WithoutBraces).toUpper();
        g.pages = {first, second};
        g.hadStudent = true;
        g.result.positions = positions;
        return g;
    }
    QuestionCandidate at(const PageRef& page, const QList<QString>& readings, double confidence,
                         std::optional<double> end = std::nullopt, QRectF bounds = QRectF(0.05, 0.3, 0.02, 0.015)) const
    {
        return QuestionCandidate{page, bounds, readings, confidence, end};
    }
    const Student& student() const { return project.students[0]; }
    const PageAnalysis& analysis(const PageRef& p) const { return project.ocr.find(p).value(); }
};

TEST(OrderedQuestionRecognition, SureReadingsLinkAndTheRestArePropositions)
{
    struct Case {
        const char* what;
        QList<QString> readings;
        double confidence;
        bool linked;
    };
    for (const Case& c : {Case{"0.97 with the single reading", {"2a"}, 0.97, true},
                          Case{"0.96", {"2a"}, 0.96, false},
                          Case{"two readings", {"2a", "2"}, 0.97, false}}) {
        SCOPED_TRACE(c.what);
        PassFixture f;
        const bool stored = Internal::applyGroup(
            f.project, f.group({{"2A", f.at(f.second, c.readings, c.confidence, 0.45)}}), {f.first, f.second}, false);
        EXPECT_TRUE(stored);
        const PageAnalysis& a = f.analysis(f.second);
        if (c.linked) {
            EXPECT_EQ(a.recognizedQuestionAnchors->value("2A"), QRectF(0.05, 0.3, 0.02, 0.015));
            EXPECT_EQ(a.recognizedQuestionEnds->value("2A"), 0.45);
            EXPECT_EQ(f.student().questionPages.value("2A"), f.second);
            EXPECT_EQ(f.student().questionAnchors->value("2A"), QRectF(0.05, 0.3, 0.02, 0.015));
            EXPECT_FALSE(a.proposedQuestionAnchors);
        } else {
            EXPECT_EQ(a.proposedQuestionAnchors->value("2A"), QRectF(0.05, 0.3, 0.02, 0.015));
            EXPECT_EQ(a.proposedQuestionEnds->value("2A"), 0.45);
            EXPECT_FALSE(f.student().questionPages.contains("2A"));
            EXPECT_TRUE(a.recognizedQuestionAnchors->isEmpty());
        }
    }
}

TEST(OrderedQuestionRecognition, StartsThatMustNotBeWritten)
{
    struct Case {
        const char* what;
        std::function<void(PassFixture&, Internal::GroupResult&)> setUp;
    };
    const Case cases[] = {
        {"on a page outside the selection", [](PassFixture& f, Internal::GroupResult& g) {
             g.result.positions["3"].page = f.first; // the selection is the second page only
         }},
        {"graded while the group was read", [](PassFixture& f, Internal::GroupResult&) { f.project.students[0].scores.insert("3", 2); }},
        {"known before the run", [](PassFixture& f, Internal::GroupResult& g) { g.known.insert("3", f.first); }},
        {"with a manual region", [](PassFixture& f, Internal::GroupResult&) {
             f.project.students[0].questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{{"3", {}}};
         }},
        {"marked as missing work", [](PassFixture& f, Internal::GroupResult&) {
             f.project.students[0].missingWorkQuestions = QSet<QString>{"3"};
             f.project.students[0].notAttempted = QSet<QString>{"3"};
         }},
        {"removed by the teacher from the page", [](PassFixture& f, Internal::GroupResult&) {
             f.project.suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{f.second, {"3"}}};
         }},
        {"of zero width", [](PassFixture&, Internal::GroupResult& g) { g.result.positions["3"].bounds.setWidth(0); }},
        {"on a page without analysis", [](PassFixture& f, Internal::GroupResult&) { f.project.ocr.remove(f.second); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PassFixture f;
        Internal::GroupResult g = f.group({{"3", f.at(f.second, {"3"}, 0.97)}});
        c.setUp(f, g);
        const Student before = f.student();
        EXPECT_FALSE(Internal::applyGroup(f.project, g, {f.second}, false));
        EXPECT_EQ(f.student().questionPages, before.questionPages);
        if (f.project.ocr.contains(f.second)) {
            EXPECT_FALSE(f.analysis(f.second).recognizedQuestionAnchors->contains("3"));
            EXPECT_FALSE(f.analysis(f.second).proposedQuestionAnchors);
        }
    }
    // A question graded before the run is placed as usual.
    PassFixture f;
    f.project.students[0].scores.insert("3", 2);
    Internal::GroupResult g = f.group({{"3", f.at(f.second, {"3"}, 0.97)}});
    g.gradedBefore = {"3"};
    EXPECT_TRUE(Internal::applyGroup(f.project, g, {f.second}, false));
    EXPECT_EQ(f.student().questionPages.value("3"), f.second);
}

TEST(OrderedQuestionRecognition, SelectedPagesAreCleanedAndKnownEndsWritten)
{
    PassFixture f;
    PageAnalysis& a = f.project.ocr[f.first];
    a.recognizedQuestionAnchors = QMap<QString, QRectF>{{"1", QRectF(0.05, 0.2, 0.02, 0.01)}, {"3", QRectF(0.05, 0.6, 0.02, 0.01)}};
    a.proposedQuestionAnchors = QMap<QString, QRectF>{{"2A", QRectF(0.05, 0.4, 0.02, 0.01)}};
    a.proposedQuestionEnds = QMap<QString, double>{{"2A", 0.5}};
    a.recognizedQuestionEnds = QMap<QString, double>{{"1", 0.3}};
    Internal::GroupResult g = f.group({{"2A", f.at(f.first, {"2a"}, 0.97, std::nullopt, QRectF(0.99, 0.4, 0.05, 0.01))}});
    g.known = {{"1", f.first}};
    g.result.knownEnds = {{"1", 0.35}};
    const Project original = f.project;

    EXPECT_TRUE(Internal::applyGroup(f.project, g, {f.first}, false));
    const PageAnalysis& after = f.analysis(f.first);
    // The recognised start of a known question stays; the other recognised start and the proposals go.
    EXPECT_EQ(after.recognizedQuestionAnchors->keys(), (QList<QString>{"1", "2A"}));
    EXPECT_FALSE(after.proposedQuestionAnchors);
    EXPECT_FALSE(after.proposedQuestionEnds);
    // A start reaching past the page edge is clipped; without an end the question has none.
    EXPECT_NEAR(after.recognizedQuestionAnchors->value("2A").right(), 1.0, 1e-12);
    EXPECT_EQ(after.recognizedQuestionEnds->value("1"), 0.35);
    EXPECT_FALSE(after.recognizedQuestionEnds->contains("2A"));

    // Preserving what is confirmed keeps the known question's end.
    f.project = original;
    Internal::applyGroup(f.project, g, {f.first}, true);
    EXPECT_EQ(f.analysis(f.first).recognizedQuestionEnds->value("1"), 0.3);
}

TEST(OrderedQuestionRecognition, APageSetWithoutAPupilGetsAnchorsOnly)
{
    PassFixture f;
    Internal::GroupResult g = f.group({{"1", f.at(f.first, {"1"}, 0.97)}, {"3", f.at(f.second, {"3"}, 0.5)}});
    g.id = QStringLiteral("set-%1-0").arg(f.first.scanID.toString(QUuid::WithoutBraces).toUpper());
    g.hadStudent = false;
    const QList<Student> students = f.project.students;
    EXPECT_TRUE(Internal::applyGroup(f.project, g, {f.first, f.second}, false));
    EXPECT_EQ(f.project.students, students);
    EXPECT_TRUE(f.analysis(f.first).recognizedQuestionAnchors->contains("1"));
    EXPECT_TRUE(f.analysis(f.second).proposedQuestionAnchors->contains("3"));
}

} // namespace ordered_question_recognition_test
