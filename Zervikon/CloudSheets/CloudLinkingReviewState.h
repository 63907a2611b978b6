#pragma once
// The state of the frame proposal review: which proposals are current, overlap, are ready to be
// ticked and are ticked, the question chosen for each, the proposal on show; and the texts of a
// proposal's row. No widgets; the sheet renders it.
#include "Zervikon/Model/CloudFrameProposal.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {
struct Project;

struct CloudLinkingReviewState {
    // One proposal's checks: current in the project copy, overlapping a confirmed frame.
    struct Classification {
        QUuid id;
        bool current = false;
        bool overlaps = false;
    };

    QSet<QUuid> selected;
    std::optional<QUuid> activeID;
    QHash<QUuid, QString> mappings;
    QSet<QUuid> ready;
    QSet<QUuid> current;
    QSet<QUuid> overlaps;
    bool issue = false;

    // The checks of every proposal in list order; slow, so run off the UI thread on a copy.
    static QList<Classification> classify(const QList<CloudFrameProposal>& proposals, const Project& project);
    // Takes a classification: replaces the sets and the mappings by the stored question numbers,
    // ticks the ready proposals that need no check.
    void apply(const QList<Classification>& checks, const QList<CloudFrameProposal>& proposals);
    // The picker of a proposal chose `number` (empty: no question).
    void choose(const QUuid& id, const QString& number);
    void setTicked(const QUuid& id, bool ticked);
    // "Selecteer alles" / "Deselecteer alles".
    bool selectsAll() const { return selected != ready; }
    void toggleAll();

    // The proposal on show: the one named by activeID, else the first.
    static const CloudFrameProposal* active(const QList<CloudFrameProposal>& proposals, const std::optional<QUuid>& id);
    // "Anna de Vries · Pagina 2", "Toets · Pagina 3".
    static QString sourceTitle(const CloudFrameProposal& proposal, const Project& project);
    // The stored question's label, else the suggested label, else "Opgave kiezen".
    static QString questionLine(const CloudFrameProposal& proposal);
};

} // namespace zv
