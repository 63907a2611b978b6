#pragma once
// What a general comment for one pupil is written from: the first name, the graded results in
// question order, the number of questions and the pupil's other name words that must not appear
// in the comment; whether a comment may be proposed now; and the comment itself, from a language
// model when its answer passes the checks, else from fixed Dutch rules. Pure functions of the
// project value, except the draft, which asks the model.
#include "Zervikon/Feedback/StudentFeedbackReferences.h"
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <stop_token>

namespace zv {

struct StudentFeedbackEvidence {
    // One graded or not-attempted question.
    struct Result {
        QString question;
        std::optional<QString> category; // as stored, untrimmed
        qint64 score = 0;                // 0 when not attempted
        qint64 maximum = 0;
        bool notAttempted = false;
        // 1 for a maximum of 0 or less, else score / maximum (bonus points not capped).
        double fraction() const { return maximum <= 0 ? 1.0 : double(score) / double(maximum); }
        friend bool operator==(const Result&, const Result&) = default;
    };
    // The totals of one RTTI category over its eligible results.
    struct RTTIResult {
        RTTICategory code = RTTICategory::R;
        qint64 attemptedQuestions = 0;
        qint64 points = 0;
        qint64 maximum = 0;
        double ratio() const { return double(points) / double(maximum); }
        friend bool operator==(const RTTIResult&, const RTTIResult&) = default;
    };
    // The relatively strongest and weakest category.
    struct RTTIContrast {
        RTTIResult strength;
        RTTIResult practice;
        friend bool operator==(const RTTIContrast&, const RTTIContrast&) = default;
    };
    // A comment and where it came from.
    struct Draft {
        QString text;
        // The fixed rules wrote it (no reader, the model failed or its answer was rejected).
        bool ruleBased = true;
    };

    QString firstName;
    QList<Result> results;
    qsizetype totalQuestions = 0;
    // Folded words of the full name longer than three characters that are not first-name words.
    QSet<QString> otherNameWords;

    // None when the pupil has no graded or not-attempted question, or the name has no first word.
    static std::optional<StudentFeedbackEvidence> of(const Student& student, const QList<Question>& questions);
    // Whether a comment may be proposed for the pupil now: never over a confirmed comment; with
    // `allowPartial` once anything is graded; without it only for a fully graded pupil with pages
    // whose proposal (if any) was partial and whose scores differ from a stored reset snapshot.
    static bool canPropose(const Student& student, const QList<Question>& questions, bool allowPartial);

    bool isPartial() const { return results.size() < totalQuestions; }
    qsizetype unattemptedCount() const;

    // Results worth naming as a strength, best first; areas for practice, weakest first.
    QList<Result> strengths() const;
    QList<Result> areasForPractice() const;
    // A clear difference between two RTTI categories with at least two eligible results each.
    std::optional<RTTIContrast> rttiContrast() const;
    // A short Dutch topic phrase for a result: a descriptive category, else a keyword of the
    // label, category and excerpts; none when nothing fits.
    std::optional<QString> topic(const Result& result, const FeedbackExcerpts& references) const;

    // --- The comment ---
    // The fixed instructions of the comment prompt (21 English lines).
    static const QString& instructions();
    // The prompt: the evidence as compact JSON, with the excerpts of the first three strengths and
    // the first three areas for practice.
    QByteArray prompt(const FeedbackExcerpts& references) const;
    // The model's answer with its white space collapsed when it opens with the first name, is at
    // most 480 characters, has no backtick, ends a sentence and names none of the other name
    // words; none otherwise.
    std::optional<QString> validatedDraft(const std::optional<QString>& answer) const;
    // The rule-based Dutch comment.
    QString fallback(const FeedbackExcerpts& references) const;
    // The comment: the reader's answer when it passes, else the fallback. Blocks in the reader:
    // call it on a worker thread. Throws only CancellationError.
    Draft draft(const FeedbackExcerpts& references, const ModelReader& reader, std::stop_token stop = {}) const;

    friend bool operator==(const StudentFeedbackEvidence&, const StudentFeedbackEvidence&) = default;
};

} // namespace zv
