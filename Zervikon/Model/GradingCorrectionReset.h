#pragma once
#include <QHashFunctions>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

// The scope of a correction reset: one answer, one question for every student, or every
// question of one student.
class GradingCorrectionReset {
public:
    enum class Kind { answer, question, student };

    static GradingCorrectionReset answer(const QUuid& studentID, const QString& question)
    {
        return {Kind::answer, studentID, question};
    }
    static GradingCorrectionReset question(const QString& question) { return {Kind::question, {}, question}; }
    static GradingCorrectionReset student(const QUuid& studentID) { return {Kind::student, studentID, {}}; }

    Kind kind() const { return kind_; }
    // Absent for a question scope.
    std::optional<QUuid> studentID() const
    {
        return kind_ == Kind::question ? std::nullopt : std::optional<QUuid>(studentID_);
    }
    // Absent for a student scope.
    std::optional<QString> questionNumber() const
    {
        return kind_ == Kind::student ? std::nullopt : std::optional<QString>(question_);
    }

    friend bool operator==(const GradingCorrectionReset&, const GradingCorrectionReset&) = default;
    friend size_t qHash(const GradingCorrectionReset& scope, size_t seed = 0)
    {
        return qHashMulti(seed, int(scope.kind_), scope.studentID_, scope.question_);
    }

private:
    GradingCorrectionReset(Kind kind, const QUuid& studentID, const QString& question)
        : kind_(kind), studentID_(studentID), question_(question)
    {
    }
    Kind kind_;
    QUuid studentID_;
    QString question_;
};

} // namespace zv
