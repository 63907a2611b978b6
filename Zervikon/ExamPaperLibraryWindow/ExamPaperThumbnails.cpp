/*
 * Keeps one rendered first page per variant id and revision: image answers from the cache or
 * starts a render, whose callback fills the cache and emits ready.
 */
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperThumbnails.h"

#include <cmath>

namespace zv {

ExamPaperThumbnails::ExamPaperThumbnails(ScanPreviewRenderer* renderer, qreal devicePixelRatio, QObject* parent)
    : QObject(parent), renderer_(renderer), ratio_(devicePixelRatio > 0 ? devicePixelRatio : 1)
{
    if (!renderer_) {
        ownRenderer_ = std::make_unique<ScanPreviewRenderer>();
        renderer_ = ownRenderer_.get();
    }
}

// The callbacks capture this, so pending jobs are cancelled before the maps are destroyed.
ExamPaperThumbnails::~ExamPaperThumbnails()
{
    for (const auto& job : std::as_const(jobs_))
        job.cancel();
}

bool ExamPaperThumbnails::isPending(const ProjectExamPaper& paper) const
{
    return jobs_.contains({paper.id(), paper.manifest.revision});
}

QImage ExamPaperThumbnails::image(const ProjectExamPaper& paper)
{
    const Key key{paper.id(), paper.manifest.revision};
    // A stored null image also counts as found, so bytes without a page are not rendered again.
    if (const auto it = images_.constFind(key); it != images_.cend())
        return *it;
    if (jobs_.contains(key))
        return {};
    ++renders_;
    jobs_[key] = renderer_->render(
        paper.originalPDF, 0, this,
        [this, key](const QImage& image) {
            // Removed before ready is emitted, so a slot that asks isPending gets false.
            jobs_.remove(key);
            QImage shown = image;
            shown.setDevicePixelRatio(ratio_);
            images_.insert(key, shown);
            Q_EMIT ready(key.id);
        },
        int(std::ceil(side * ratio_)));
    return {};
}

} // namespace zv
