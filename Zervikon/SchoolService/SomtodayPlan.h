#pragma once
// A transfer plan: the app's grades compared once with the pupil rows of the grade page, one
// entry per grade source with its readiness; and the teacher's confirmation of a selection, bound
// to the plan by the SHA-256 digest of its JSON with sorted keys.
#include "Zervikon/SchoolService/SomtodayTransferRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>

namespace zv {

struct SomtodayPlan {
    struct Entry {
        enum class Readiness { ready, equal, existingDifferent, requiresMapping, missing, ambiguous, invalidGrade, readOnly };

        // The identifier of the source the entry was made from.
        QUuid id;
        QString name;
        std::optional<QString> targetName;
        std::optional<QString> targetStudentID;
        // The matched row's value when the plan was made, as the page showed it.
        std::optional<QString> expectedValue;
        std::optional<SomtodayGrade> newGrade;
        Readiness readiness = Readiness::invalidGrade;

        // Only `ready` and `existingDifferent` entries may be selected.
        bool maySelect() const { return readiness == Readiness::ready || readiness == Readiness::existingDifferent; }

        static Entry fromJson(const QJsonObject& object, const std::string& path = {});
        QJsonObject toJson() const;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Confirmation {
        QUuid planID;
        QSet<QUuid> selectedIDs;
        // The plan's 32-byte digest, raw.
        QByteArray digest;
        QDateTime confirmedAt;
    };

    QUuid id;
    SomtodayContext context;
    QString sourceRevision;
    QList<Entry> entries;
    QDateTime createdAt;

    // The entries that are `ready`.
    QSet<QUuid> defaultSelectedIDs() const;
    // Throws SomtodayTransferError::invalidSelection for an empty selection or one naming an entry
    // that may not be selected.
    Confirmation confirm(const QSet<QUuid>& selectedIDs, const QDateTime& now) const;
    // SHA-256 over the compact JSON of the whole plan with sorted keys.
    QByteArray digest() const;
    // Whether every selected id names an entry that may be selected (and the selection has one).
    bool isSelectable(const QSet<QUuid>& selectedIDs) const;

    // createdAt as seconds since 2001-01-01 UTC; UUIDs upper-case.
    QJsonObject toJson() const;
    static SomtodayPlan fromJson(const QJsonObject& object);
    // The bytes the digest is taken over.
    QByteArray canonicalJson() const;
};

QString readinessRawValue(SomtodayPlan::Entry::Readiness readiness);
std::optional<SomtodayPlan::Entry::Readiness> readinessFromRawValue(const QString& raw);

} // namespace zv
