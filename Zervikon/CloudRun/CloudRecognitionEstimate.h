#pragma once
// The token estimate of a cloud job from fixed per-item costs, its share of the available quota
// and the quota meter the quota bar draws. Pure arithmetic on counts; recomputed on every use.
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <utility>

namespace zv {

// The size of a grading job: answers and their crops of student work and of reference material.
struct CloudGradingVolume {
    qint64 answers = 0;
    qint64 answerFragments = 0;
    qint64 referenceFragments = 0;

    // Counts one answer with its crops.
    void includeAnswer(qint64 fragments, qint64 references)
    {
        answers += 1;
        answerFragments += fragments;
        referenceFragments += references;
    }
    friend bool operator==(const CloudGradingVolume&, const CloudGradingVolume&) = default;
};

struct CloudRecognitionEstimate {
    // The available quota against the estimate's upper bound on one scale: the larger of the two
    // fills the whole bar.
    struct QuotaMeter {
        qint64 available = 0; // never negative
        qint64 estimated = 0;

        // The estimated tokens beyond the available quota, never below 0.
        qint64 shortage() const { return std::max<qint64>(estimated - available, 0); }
        double scale() const { return double(std::max({available, estimated, qint64(1)})); }
        double availableWidth() const { return double(available) / scale(); }
        double coveredWidth() const { return double(std::min(available, estimated)) / scale(); }
        double shortageWidth() const { return double(shortage()) / scale(); }
        friend bool operator==(const QuotaMeter&, const QuotaMeter&) = default;
    };

    qint64 scanPages = 0;
    // Scan pages sent with their top half left out; never more than `scanPages`.
    qint64 croppedScanPages = 0;
    qint64 referencePages = 0;
    qint64 questions = 0;
    // Tokens still available (0 when the quota reports none).
    qint64 availableQuota = 0;
    // Present for a grading job; then the four counts above are ignored.
    std::optional<CloudGradingVolume> grading;

    // The lower and upper bound of the estimated tokens (lower ≤ upper).
    std::pair<qint64, qint64> tokens() const
    {
        if (grading) {
            const CloudGradingVolume& g = *grading;
            if (g.answers <= 0)
                return {0, 0};
            return {600 + 350 * g.answers + 350 * g.answerFragments + 280 * g.referenceFragments,
                    1000 + 850 * g.answers + 950 * g.answerFragments + 800 * g.referenceFragments};
        }
        const qint64 s = scanPages, c = croppedScanPages, r = referencePages, q = questions;
        return {600 + 700 * (s - c) + 350 * c + 200 * s + 600 * r + 18 * q,
                1000 + 1400 * (s - c) + 700 * c + 300 * s + 1350 * r + 35 * q};
    }
    // The token range as fractions of the available quota; none when no quota is available.
    std::optional<std::pair<double, double>> quotaShare() const
    {
        if (availableQuota <= 0)
            return std::nullopt;
        const auto [lower, upper] = tokens();
        return std::pair{double(lower) / double(availableQuota), double(upper) / double(availableQuota)};
    }
    QuotaMeter quotaMeter() const { return {std::max<qint64>(availableQuota, 0), tokens().second}; }
};

} // namespace zv
