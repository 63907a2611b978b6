#pragma once
// The token estimate of a cloud job from fixed per-item costs, its share of the available quota
// and the quota meter the quota bar draws. Pure arithmetic on counts.
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <utility>

namespace zv {

struct CloudGradingVolume {
    qint64 answers = 0;
    qint64 answerFragments = 0;
    qint64 referenceFragments = 0;
};

struct CloudRecognitionEstimate {
    struct QuotaMeter {
        qint64 available = 0;
        qint64 estimated = 0;
        qint64 shortage() const { return std::max<qint64>(estimated - available, 0); }
        double scale() const { return double(std::max({available, estimated, qint64(1)})); }
        double availableWidth() const { return available / scale(); }
        double coveredWidth() const { return std::min(available, estimated) / scale(); }
        double shortageWidth() const { return shortage() / scale(); }
        friend bool operator==(const QuotaMeter&, const QuotaMeter&) = default;
    };

    qint64 scanPages = 0;
    qint64 croppedScanPages = 0;
    qint64 referencePages = 0;
    qint64 questions = 0;
    qint64 availableQuota = 0;
    std::optional<CloudGradingVolume> grading;

    // Lower and upper bound of the estimated tokens.
    std::pair<qint64, qint64> tokens() const
    {
        if (grading) {
            const auto& g = *grading;
            if (g.answers <= 0)
                return {0, 0};
            return {600 + 350 * g.answers + 350 * g.answerFragments + 280 * g.referenceFragments,
                    1000 + 850 * g.answers + 950 * g.answerFragments + 800 * g.referenceFragments};
        }
        const qint64 s = scanPages, c = croppedScanPages, r = referencePages, q = questions;
        return {600 + 700 * (s - c) + 350 * c + 200 * s + 600 * r + 18 * q,
                1000 + 1400 * (s - c) + 700 * c + 300 * s + 1350 * r + 35 * q};
    }
    QuotaMeter quotaMeter() const { return {std::max<qint64>(availableQuota, 0), tokens().second}; }
};

} // namespace zv
