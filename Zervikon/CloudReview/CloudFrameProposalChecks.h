#pragma once
// What a pending question-frame proposal was computed from, checked against a project: whether
// it is still current, the frames already confirmed on its page and whether it overlaps one.
// Pure functions over project values; they may run on any thread over a copy of the project.
#include "Zervikon/Model/CloudFrameProposal.h"
#include "Zervikon/Model/ScanQuestionRange.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace zv {
struct Project;
struct Student;

// Digests and page counts of source PDFs, memoised per buffer: an implicitly shared buffer is
// hashed and opened once however many proposals lie on it. Not thread-safe; one per task.
class CloudProposalSourceFacts {
public:
    // Lowercase hexadecimal SHA-256 of the bytes.
    QString digest(const QByteArray& bytes);
    // The PDF's page count; 0 when the bytes do not open.
    int pageCount(const QByteArray& bytes);

private:
    struct Entry {
        QByteArray bytes; // keeps the buffer alive, so its address names it
        std::optional<QString> digest;
        std::optional<int> pageCount;
    };
    Entry& entry(const QByteArray& bytes);
    QHash<const char*, Entry> entries_;
};

namespace CloudFrameProposalChecks {

using Source = CloudFrameProposal::Source;

// The PDF that holds the source page: the first scan with the page's scan id, or the exercise or
// solution PDF; none when absent.
std::optional<QByteArray> sourceData(const Source& source, const Project& project);
// Lowercase hexadecimal SHA-256 of the bytes.
QString sha256Hex(const QByteArray& bytes);

// The student's linked range of the question over the student's pages in linking-set order; none
// when nothing is linked or the work is marked missing.
std::optional<ScanQuestionRange> linkedRange(const Project& project, const Student& student, const QString& number);

// Everything the proposal was computed from is unchanged in the project. `facts` memoises the
// digests across calls; without it each call hashes the source.
bool isCurrent(const CloudFrameProposal& proposal, const Project& project, CloudProposalSourceFacts* facts = nullptr);
// The frames already confirmed on the proposal's page, in unit page coordinates, questions in
// project order.
QList<QRectF> existingFrames(const CloudFrameProposal& proposal, const Project& project,
                             CloudProposalSourceFacts* facts = nullptr);
// The proposal's bounds overlap a confirmed frame by more than 1 % of the smaller area.
bool overlapsConfirmedFrame(const CloudFrameProposal& proposal, const Project& project,
                            CloudProposalSourceFacts* facts = nullptr);
// The overlap rule for two rectangles.
bool overlapsByMoreThanOnePercent(const QRectF& a, const QRectF& b);

} // namespace CloudFrameProposalChecks
} // namespace zv
