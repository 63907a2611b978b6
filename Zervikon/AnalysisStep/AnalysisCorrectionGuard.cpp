/*
 * Puts every listed callback of a correction action set behind a check made at call time, so a
 * gesture that finishes too late is dropped.
 */
#include "Zervikon/AnalysisStep/AnalysisCorrectionGuard.h"

namespace zv::AnalysisCorrectionGuard {

namespace {

template <class... Args>
std::function<void(Args...)> guardedCall(std::function<void(Args...)> call, const std::function<bool()>& stillCurrent)
{
    // An empty function stays empty; a wrapper around it would test as present and throw
    // std::bad_function_call when run.
    if (!call)
        return nullptr;
    return [call = std::move(call), stillCurrent](Args... args) {
        // Asked on every call, not once while wrapping. Without a predicate the call goes through.
        if (!stillCurrent || stillCurrent())
            call(args...);
    };
}

} // namespace

AnalysisCorrectionActions guarded(AnalysisCorrectionActions a, std::function<bool()> stillCurrent)
{
    // A member without a line here would pass through unguarded.
    a.saveComment = guardedCall(std::move(a.saveComment), stillCurrent);
    a.moveComment = guardedCall(std::move(a.moveComment), stillCurrent);
    a.moveStroke = guardedCall(std::move(a.moveStroke), stillCurrent);
    a.moveScore = guardedCall(std::move(a.moveScore), stillCurrent);
    a.movePaperAnnotation = guardedCall(std::move(a.movePaperAnnotation), stillCurrent);
    a.saveScoreComment = guardedCall(std::move(a.saveScoreComment), stillCurrent);
    a.addQuestionComment = guardedCall(std::move(a.addQuestionComment), stillCurrent);
    a.moveScoreComment = guardedCall(std::move(a.moveScoreComment), stillCurrent);
    a.alignScores = guardedCall(std::move(a.alignScores), stillCurrent);
    return a;
}

} // namespace zv::AnalysisCorrectionGuard
