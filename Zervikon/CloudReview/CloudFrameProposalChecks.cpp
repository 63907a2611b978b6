/*
 * Decides whether a pending frame proposal still matches the project and whether it collides with
 * frames already on its page. The currency check goes from the source bytes to the question
 * definition and, for student pages, on to the page's owner and linked parts, stopping at the
 * first mismatch. The overlap check gathers the frames of the proposal's page and tests each
 * against its bounds until one collides. Digests and page counts come from the memo object when
 * the caller passes one and are computed afresh otherwise; the project is only read.
 */
#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"

#include "Platform/Crypto/Digest.h"
#include "Platform/Pdf/PdfInfo.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <algorithm>

namespace zv {

// The buffer's address is the key. The entry's own shared copy keeps that memory from being freed
// and reused, and makes a writer detach instead of changing the bytes under the key. The size test
// catches a shorter or longer view at the same address, which replaces the entry. Equal bytes in
// two separate buffers get two entries. The reference holds only until the next insertion.
CloudProposalSourceFacts::Entry& CloudProposalSourceFacts::entry(const QByteArray& bytes)
{
    const char* key = bytes.constData();
    auto it = entries_.find(key);
    if (it == entries_.end() || it->bytes.size() != bytes.size() || it->bytes.constData() != key)
        it = entries_.insert(key, Entry{bytes, std::nullopt, std::nullopt});
    return *it;
}

// Filled on first request and separately from the page count, so asking for a digest does not open
// the PDF.
QString CloudProposalSourceFacts::digest(const QByteArray& bytes)
{
    Entry& e = entry(bytes);
    if (!e.digest)
        e.digest = CloudFrameProposalChecks::sha256Hex(bytes);
    return *e.digest;
}

int CloudProposalSourceFacts::pageCount(const QByteArray& bytes)
{
    Entry& e = entry(bytes);
    if (!e.pageCount)
        e.pageCount = pdf::pageCount(bytes);
    return *e.pageCount;
}

namespace CloudFrameProposalChecks {

namespace {

QString digestOf(const QByteArray& bytes, CloudProposalSourceFacts* facts)
{
    return facts ? facts->digest(bytes) : sha256Hex(bytes);
}

int pageCountOf(const QByteArray& bytes, CloudProposalSourceFacts* facts)
{
    return facts ? facts->pageCount(bytes) : pdf::pageCount(bytes);
}

const Student* studentWithID(const Project& project, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    for (const Student& s : project.students)
        if (s.id == *id)
            return &s;
    return nullptr;
}

} // namespace

std::optional<QByteArray> sourceData(const Source& source, const Project& project)
{
    switch (source.kind) {
    case Source::Kind::student:
        for (const ScanFile& scan : project.scans)
            if (scan.id == source.page.scanID)
                return scan.data();
        return std::nullopt;
    case Source::Kind::exam: return project.exercise;
    case Source::Kind::solution: return project.solution;
    }
    // Reached only by a kind outside the three cases above.
    return std::nullopt;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, bytes).toHex());
}

// Builds the placement of all the student's pages for a single number; code that needs many
// questions should build it once, as existingFrames does.
std::optional<ScanQuestionRange> linkedRange(const Project& project, const Student& student, const QString& number)
{
    const StudentQuestionPlacement placement =
        studentQuestionPlacement(project, student, linkingOrderedPages(project, student));
    return placement.linkedRange(number);
}

bool isCurrent(const CloudFrameProposal& proposal, const Project& project, CloudProposalSourceFacts* facts)
{
    const std::optional<QByteArray> data = sourceData(proposal.source, project);
    if (!data || digestOf(*data, facts) != proposal.sourceHash)
        return false;
    // The question is found by id and then compared with the copy stored in the proposal, so a
    // deleted question fails as well as an edited one.
    if (proposal.questionDefinition) {
        const auto q = std::find_if(project.questions.cbegin(), project.questions.cend(),
                                    [&](const Question& x) { return x.id == proposal.questionDefinition->id; });
        if (q == project.questions.cend() || !(*q == *proposal.questionDefinition))
            return false;
    }
    // Exam and solution pages have no owning student and no links, so nothing is left to compare.
    if (proposal.source.kind != Source::Kind::student)
        return true;
    const PageRef page = proposal.source.page;
    if (!project.allPages().contains(page))
        return false;
    // The loop runs on after the first hit because the page must have exactly one owner: a page
    // held by two students returns false at the second, and one held by nobody leaves owner null
    // and fails below.
    const Student* owner = nullptr;
    for (const Student& s : project.students) {
        if (!s.pages.contains(page))
            continue;
        if (owner)
            return false;
        owner = &s;
    }
    if (!owner || !proposal.ownerID || owner->id != *proposal.ownerID)
        return false;
    if (!proposal.questionNumber)
        return true;
    // The link must be as it was in both directions. A proposal without parts goes stale once the
    // question is linked, one with parts goes stale once the link is gone, and a changed or
    // reordered part also fails.
    const std::optional<ScanQuestionRange> range = linkedRange(project, *owner, *proposal.questionNumber);
    if (!range)
        return !proposal.studentParts;
    return proposal.studentParts && *proposal.studentParts == range->parts;
}

QList<QRectF> existingFrames(const CloudFrameProposal& proposal, const Project& project, CloudProposalSourceFacts* facts)
{
    QList<QRectF> frames;
    if (proposal.source.kind != Source::Kind::student) {
        const InputKind kind = proposal.source.kind == Source::Kind::exam ? InputKind::exercise : InputKind::solution;
        const std::optional<QByteArray> data = sourceData(proposal.source, project);
        // Without source data the page count passed on is 0.
        const int pageCount = data ? pageCountOf(*data, facts) : 0;
        for (const Question& q : project.questions)
            for (const ReferenceFragment& part : q.savedReferenceParts(kind, pageCount))
                if (part.page == proposal.source.pageIndex)
                    frames.append(part.bounds);
        return frames;
    }
    // Takes the owner named in the proposal without checking that the page is still theirs; that
    // is isCurrent's task. An unknown owner yields no frames and therefore no overlap.
    const Student* owner = studentWithID(project, proposal.ownerID);
    if (!owner)
        return frames;
    // Built once before the loop and asked for each question; those without a linked range add
    // nothing.
    const StudentQuestionPlacement placement =
        studentQuestionPlacement(project, *owner, linkingOrderedPages(project, *owner));
    for (const Question& q : project.questions)
        if (const auto range = placement.linkedRange(q.number))
            for (const ScanFragment& part : range->parts)
                if (part.page == proposal.source.page)
                    frames.append(part.bounds);
    return frames;
}

bool overlapsByMoreThanOnePercent(const QRectF& a, const QRectF& b)
{
    // Rectangles with negative width or height are turned the right way round first, so the areas
    // below are not negative. Frames that merely touch have an empty intersection and do not
    // overlap.
    const QRectF na = a.normalized(), nb = b.normalized();
    const QRectF i = na.intersected(nb);
    if (i.isNull() || i.isEmpty())
        return false;
    const auto area = [](const QRectF& r) { return r.width() * r.height(); };
    return area(i) > 0.01 * std::min(area(na), area(nb));
}

bool overlapsConfirmedFrame(const CloudFrameProposal& proposal, const Project& project, CloudProposalSourceFacts* facts)
{
    const QList<QRectF> frames = existingFrames(proposal, project, facts);
    return std::any_of(frames.cbegin(), frames.cend(),
                       [&](const QRectF& f) { return overlapsByMoreThanOnePercent(f, proposal.bounds); });
}

} // namespace CloudFrameProposalChecks
} // namespace zv
