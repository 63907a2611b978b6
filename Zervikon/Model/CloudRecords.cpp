// Stored forms of the cloud proposals kept in the project.
#include "Zervikon/Model/AutomaticGradingProposal.h"
#include "Zervikon/Model/CloudFrameProposal.h"

namespace zv {

namespace {

// The strings are the stored keys, independent of the member names: a member can be renamed
// freely, but a changed key no longer matches projects already saved. Members that are
// std::optional use opt, the others req.
const auto basisFields = std::tuple{
    opt("score", &AutomaticGradingProposal::Basis::score),
    req("notAttempted", &AutomaticGradingProposal::Basis::notAttempted),
    req("marks", &AutomaticGradingProposal::Basis::marks),
    opt("comment", &AutomaticGradingProposal::Basis::comment),
    opt("method", &AutomaticGradingProposal::Basis::method),
};

// The basis is stored inside the proposal through its own codec, so the snapshot travels with the
// result it belongs to.
const auto proposalFields = std::tuple{
    req("id", &AutomaticGradingProposal::id),
    req("question", &AutomaticGradingProposal::question),
    req("style", &AutomaticGradingProposal::style),
    req("parts", &AutomaticGradingProposal::parts),
    req("basis", &AutomaticGradingProposal::basis),
    req("scanHashes", &AutomaticGradingProposal::scanHashes),
    opt("exerciseHash", &AutomaticGradingProposal::exerciseHash),
    opt("solutionHash", &AutomaticGradingProposal::solutionHash),
    req("revision", &AutomaticGradingProposal::revision),
};

// The source is no flat record; its key depends on its kind, which is why it has the handwritten
// codec below.
const auto frameProposalFields = std::tuple{
    req("id", &CloudFrameProposal::id),
    req("source", &CloudFrameProposal::source),
    req("bounds", &CloudFrameProposal::bounds),
    opt("questionNumber", &CloudFrameProposal::questionNumber),
    opt("suggestedLabel", &CloudFrameProposal::suggestedLabel),
    req("needsReview", &CloudFrameProposal::needsReview),
    req("sourceHash", &CloudFrameProposal::sourceHash),
    opt("ownerID", &CloudFrameProposal::ownerID),
    opt("questionDefinition", &CloudFrameProposal::questionDefinition),
    opt("studentParts", &CloudFrameProposal::studentParts),
};

} // namespace

ZV_DEFINE_RECORD_CODEC(AutomaticGradingProposal::Basis, basisFields)
ZV_DEFINE_RECORD_CODEC(AutomaticGradingProposal, proposalFields)
ZV_DEFINE_RECORD_CODEC(CloudFrameProposal, frameProposalFields)

void Codec<CloudFrameProposal::Source>::write(json::Writer& w, const CloudFrameProposal::Source& v)
{
    using Kind = CloudFrameProposal::Source::Kind;
    w.beginObject();
    // Only the member that belongs to the kind is written. Exam page 2 becomes {"exam":{"_0":2}},
    // and its unused `page` is dropped, just as equality ignores it.
    w.key(v.kind == Kind::student ? "student" : v.kind == Kind::exam ? "exam" : "solution");
    w.beginObject();
    w.key("_0");
    if (v.kind == Kind::student)
        writeValue(w, v.page);
    else
        w.int64(v.pageIndex);
    w.endObject();
    w.endObject();
}

void Codec<CloudFrameProposal::Source>::read(json::Value& v, CloudFrameProposal::Source& out)
{
    using Kind = CloudFrameProposal::Source::Kind;
    // Counts the known kinds only. Unknown keys are skipped, so {"exam":{"_0":2},"x":1} still
    // reads as exam page 2.
    int cases = 0;
    v.forEachField([&](std::string_view key, json::Value& payload) {
        Kind kind;
        if (key == "student")
            kind = Kind::student;
        else if (key == "exam")
            kind = Kind::exam;
        else if (key == "solution")
            kind = Kind::solution;
        else
            return payload.skip();
        ++cases;
        // Starts from a fresh value, so a page or index that `out` held before cannot linger
        // beside the new kind.
        out = {};
        out.kind = kind;
        bool found = false;
        payload.forEachField([&](std::string_view k, json::Value& inner) {
            if (k != "_0")
                return inner.skip();
            found = true;
            if (kind == Kind::student)
                Codec<PageRef>::read(inner, out.page);
            else
                out.pageIndex = inner.getInt64();
        });
        // Without this check {"exam":{}} would pass as page 0.
        if (!found)
            payload.fail("the required key \"_0\" is missing");
    });
    // Rejects both {} with 0 cases and an object with "student" and "exam" with 2. The count is
    // known only after all fields are read, so `out` may already have been overwritten by then.
    if (cases != 1)
        v.fail("Invalid number of keys found, expected one.");
}

} // namespace zv
