#pragma once
// The counts behind the usage preview of a cloud job over the whole project, without preparing a
// single image: the question recognition over the scan pages (with an optional selection), the
// grading of every open answer (and of the current one), and which scan pages count as
// privacy-cropped (their top half left out of cloud question recognition).
#include "Zervikon/CloudRun/CloudRecognitionEstimate.h"
#include "Zervikon/Model/PageRef.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace zv {
struct Project;

namespace CloudPrivacyPages {
// The first page of every group (the project's linking sheets when none are given), of every
// manual linking set once the teacher has reordered pages, of every physical sheet, and every
// page with a known name field. Not checked against the project's pages.
QSet<PageRef> pagesToCrop(const Project& project, const std::optional<QList<QList<PageRef>>>& groups = std::nullopt);
} // namespace CloudPrivacyPages

struct CloudRecognitionDataset {
    QUuid id;
    qint64 scanPages = 0;
    qint64 selectedScanPages = 0;
    qint64 croppedScanPages = 0;
    qint64 croppedSelectedScanPages = 0;
    qint64 referencePages = 0;
    qint64 questions = 0;

    CloudRecognitionDataset(const Project& project, const QSet<PageRef>& selectedPages, qint64 referencePages);

    // Some, but not all, scan pages are selected.
    bool offersSelection() const { return selectedScanPages >= 1 && selectedScanPages < scanPages; }
    CloudRecognitionEstimate estimate(bool forSelection, qint64 availableQuota) const;
};

struct CloudGradingDataset {
    using Volume = CloudGradingVolume;

    QUuid id;
    // Every open answer of the project that has a solution frame and a known place.
    Volume remaining;
    // The current student's open answer to the current question; zero when it does not count.
    Volume current;

    CloudGradingDataset(const Project& project, const std::optional<QUuid>& currentStudent,
                        const std::optional<QString>& currentQuestion, qint64 exercisePages, qint64 solutionPages);

    bool offersSelection() const { return current.answers >= 1 && current.answers < remaining.answers; }
    CloudRecognitionEstimate estimate(bool forSelection, qint64 availableQuota) const;
};

} // namespace zv
