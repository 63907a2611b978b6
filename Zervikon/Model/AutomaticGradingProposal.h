#pragma once
#include "Zervikon/Model/Records.h"

#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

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

    // The marks of the proposed result, drawn as preview marks while pending.
    const QList<ErrorMark>& previewMarks() const { return revision.marks; }
    friend bool operator==(const AutomaticGradingProposal&, const AutomaticGradingProposal&) = default;
};

ZV_DECLARE_CODEC(AutomaticGradingProposal::Basis);
ZV_DECLARE_CODEC(AutomaticGradingProposal);

} // namespace zv
