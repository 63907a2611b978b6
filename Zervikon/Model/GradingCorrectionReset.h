#pragma once
#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

// The scope of a correction reset: one answer, one question for all students, or one student.
class GradingCorrectionReset {
public:
    enum class Case { answer, question, student };

    static GradingCorrectionReset answer(QUuid studentID, QString question) { return {Case::answer, studentID, std::move(question)}; }
    static GradingCorrectionReset question(QString question) { return {Case::question, {}, std::move(question)}; }
    static GradingCorrectionReset student(QUuid studentID) { return {Case::student, studentID, {}}; }

    Case scopeCase() const { return case_; }
    // The student of `answer` and `student`; none for `question`.
    std::optional<QUuid> studentID() const
    {
        return case_ == Case::question ? std::nullopt : std::optional<QUuid>(studentID_);
    }
    // The label of `answer` and `question`; none for `student`.
    std::optional<QString> questionNumber() const
    {
        return case_ == Case::student ? std::nullopt : std::optional<QString>(question_);
    }

    friend bool operator==(const GradingCorrectionReset&, const GradingCorrectionReset&) = default;
    friend size_t qHash(const GradingCorrectionReset& r, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, int(r.case_), r.studentID_, r.question_);
    }

private:
    GradingCorrectionReset(Case c, QUuid id, QString q) : case_(c), studentID_(id), question_(std::move(q)) {}
    Case case_;
    QUuid studentID_;
    QString question_;
};

} // namespace zv
