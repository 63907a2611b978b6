#pragma once
// Moving cloud question-frame proposals into and out of the project: staging the local proposals
// of a linking batch as pending proposals, and applying the teacher's chosen ones through the
// frame placement, all or nothing. Both change `current` only when they do not throw.
#include "Zervikon/CloudRun/LinkingRecognitionManifest.h"
#include "Zervikon/Model/CloudFrameProposal.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {
struct Project;

namespace CloudLinkingProposalCommands {

// Adds the proposals, their fingerprints taken from `snapshot`, to the pending list of `current`;
// duplicates of pending ones are dropped. The number added. Throws CloudAssessmentError
// (projectChanged) when a source PDF is absent or a student page has not exactly one owner.
int stage(const QList<LinkingRecognitionManifest::LocalProposal>& proposals, const Project& snapshot,
          Project& current);

// Places the proposals with these ids (each current, none overlapping a confirmed frame) under
// the mapped question numbers and removes them from the pending list. Throws CloudAssessmentError.
void apply(const QSet<QUuid>& ids, const QHash<QUuid, QString>& mapping, Project& current);

} // namespace CloudLinkingProposalCommands
} // namespace zv
