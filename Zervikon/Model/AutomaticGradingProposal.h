#pragma once
#include "Zervikon/Model/Records.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {
struct Project;
struct Student;

// A stored cloud grading proposal of one answer, waiting for the teacher.
struct AutomaticGradingProposal {
    // The answer's correction when the proposal was stored.
    struct Basis {
        std::optional<qint64> score;
        bool notAttempted = false;
        QList<ErrorMark> marks;
        std::optional<ScoreComment> comment;
        std::optional<GradingMethod> method;
        friend bool operator==(const Basis&, const Basis&) = default;
    };

    QUuid id;
    Question question;
    GradingMethod style = GradingMethod::deductive;
    QList<ScanFragment> parts;
    Basis basis;
    QMap<QUuid, QString> scanHashes;
    std::optional<QString> exerciseHash;
    std::optional<QString> solutionHash;
    SecondCorrection::Revision revision;

    // Lowercase hex SHA-256 of the bytes (of empty bytes too); none for none.
    static std::optional<QString> digest(const std::optional<QByteArray>& data);
    // The answer's correction now: its points, not-attempted flag, paper marks of the question,
    // score comment and established grading method.
    static Basis basisOf(const Student& student, const Project& project, const QString& number);

    // The marks of the proposed result, drawn as preview marks while pending.
    const QList<ErrorMark>& previewMarks() const { return revision.marks; }
    friend bool operator==(const AutomaticGradingProposal&, const AutomaticGradingProposal&) = default;
};

ZV_DECLARE_CODEC(AutomaticGradingProposal::Basis);
ZV_DECLARE_CODEC(AutomaticGradingProposal);

} // namespace zv
