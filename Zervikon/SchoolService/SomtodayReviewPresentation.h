#pragma once
// What the transfer review sheet shows for a plan, the transfer's observed state and the sheet's
// own state (selection, submitted, failure): context lines, one row per entry, the messages and
// the buttons.
#include "Zervikon/SchoolService/SomtodayPlan.h"
#include "Zervikon/SchoolService/SomtodayTransfer.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zv {

struct SomtodayReviewPresentation {
    enum class Tone { secondary, green, orange };

    struct ContextLine {
        QString label;
        QString value;
        friend bool operator==(const ContextLine&, const ContextLine&) = default;
    };
    struct Row {
        QUuid id;
        QString name;
        bool checked = false;
        bool checkable = false;
        QString current;
        QString next;
        QString status;
        Tone tone = Tone::secondary;
    };
    enum class RightSide { enterButton, progress, nothing };

    QList<ContextLine> context;
    QList<Row> rows;
    bool showsUncertainWarning = false;
    std::optional<QString> failure;
    // The stop reason's description, or the neutral text when the teacher stopped the run.
    std::optional<QString> stopText;
    QString closeTitle;
    bool closeStopsTransfer = false;
    RightSide rightSide = RightSide::enterButton;
    QString enterTitle;
    bool enterEnabled = false;

    struct Input {
        const SomtodayPlan& plan;
        const QHash<QUuid, SomtodayTransfer::RowState>& rowStates;
        bool isRunning = false;
        std::optional<SomtodayTransferError> stopReason;
        bool stoppedOnRequest = false;
        const QSet<QUuid>& selected;
        bool submitted = false;
        std::optional<QString> failure;
    };
    static SomtodayReviewPresentation derive(const Input& input);

    static QString readinessLabel(SomtodayPlan::Entry::Readiness readiness);
    static QString rowStateLabel(SomtodayTransfer::RowState state);
    static Tone rowStateTone(SomtodayTransfer::RowState state);
    static QString title() { return QStringLiteral("Controleer de cijfers"); }
    static QString note();
    static QString uncertainWarning();
    static QString stoppedOnRequestText();
};

} // namespace zv
