#pragma once
// The grade transfer executor: makes a plan from the app's grade sources and a snapshot of the
// grade page, and writes a confirmed plan's selected entries one row at a time, proving every
// write by reading the stored value back. The first doubt stops the run. Lives on the UI thread.
#include "Zervikon/Online/SomtodayTransferError.h"
#include "Zervikon/SchoolService/SomtodayPlan.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class SomtodayDOMAdapter;
class SomtodayFeatureAccess;

class SomtodayTransfer : public QObject {
    Q_OBJECT
public:
    enum class RowState {
        planned,
        writeStarted,
        saveAcknowledged,
        readBackConfirmed,
        skipped,
        failedBeforeWrite,
        confirmedNotSaved,
        unknownOutcome,
    };

    // Neither pointer is owned; both must outlive the transfer.
    SomtodayTransfer(SomtodayDOMAdapter* adapter, SomtodayFeatureAccess* access,
                     std::function<QString()> currentSourceRevision, QObject* parent = nullptr);

    const QHash<QUuid, RowState>& rowStates() const { return rowStates_; }
    bool isRunning() const { return isRunning_; }
    const std::optional<SomtodayTransferError>& stopReason() const { return stopReason_; }
    // The last run ended because the teacher asked it to stop (its stop reason stays
    // `contextChanged`; the sheet shows a neutral text for it).
    bool stoppedOnRequest() const { return stoppedOnRequest_; }

    QFuture<SomtodayPlan> prepare(const QList<SomtodayGradeSource>& sources, bool gradesFinalized,
                                  const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Fails only when the run does not start (busy, stale confirmation); every later outcome is
    // in rowStates and stopReason.
    QFuture<void> execute(const SomtodayPlan& plan, const SomtodayPlan::Confirmation& confirmation,
                          const QDateTime& now = QDateTime::currentDateTimeUtc());
    void cancelAfterCurrentReadBack();
    QFuture<void> close();

    // The readiness of one source against the page rows grouped by pupil identifier.
    struct Match {
        SomtodayPlan::Entry::Readiness readiness;
        // The one row found, when the decision got that far.
        std::optional<SomtodayTargetRow> row;
    };
    static Match decideReadiness(const SomtodayGradeSource& source, const QHash<QString, QList<SomtodayTargetRow>>& rows,
                                 const QHash<QString, int>& targetCounts);

Q_SIGNALS:
    void changed();

private:
    struct Run;
    void runNext(std::shared_ptr<Run> run);
    void checkPage(std::shared_ptr<Run> run, const SomtodayPlan::Entry& entry);
    void write(std::shared_ptr<Run> run, const SomtodayPlan::Entry& entry);
    void setRow(const QUuid& id, RowState state);
    void stop(std::shared_ptr<Run> run, std::optional<SomtodayTransferError> reason, bool onRequest = false);

    QHash<QUuid, RowState> rowStates_;
    bool isRunning_ = false;
    std::optional<SomtodayTransferError> stopReason_;
    bool stoppedOnRequest_ = false;
    bool cancellationRequested_ = false;
    QSet<QUuid> consumedPlans_;
    SomtodayDOMAdapter* adapter_;
    SomtodayFeatureAccess* access_;
    std::function<QString()> currentSourceRevision_;
};

} // namespace zv
