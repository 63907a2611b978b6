#pragma once
// The first-page thumbnails of the library's variants, rendered by the serial page renderer off
// the UI thread and kept per variant id and revision (a stored variant's pages change only with a
// new revision). A missing thumbnail is requested on first use; `ready` tells when it arrived.
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "Zervikon/Model/ProjectExamPaper.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUuid>

#include <memory>

namespace zv {

class ExamPaperThumbnails final : public QObject {
    Q_OBJECT
public:
    // The longer side of a thumbnail, in pixels before the device ratio.
    static constexpr int side = 180;

    // Without a renderer the cache makes its own.
    explicit ExamPaperThumbnails(ScanPreviewRenderer* renderer = nullptr, qreal devicePixelRatio = 1,
                                 QObject* parent = nullptr);
    ~ExamPaperThumbnails() override;

    // The thumbnail of the variant's original PDF; null while it renders and for bytes that give
    // no page (then it stays null).
    QImage image(const ProjectExamPaper& paper);
    bool isPending(const ProjectExamPaper& paper) const;
    qsizetype renders() const { return renders_; }

Q_SIGNALS:
    void ready(const QUuid& variantID);

private:
    struct Key {
        QUuid id;
        qint64 revision = 0;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.id, k.revision); }
    };
    ScanPreviewRenderer* renderer_;
    std::unique_ptr<ScanPreviewRenderer> ownRenderer_;
    qreal ratio_;
    QHash<Key, QImage> images_; // a null image: rendered, nothing to show
    QHash<Key, ScanPreviewRenderer::Job> jobs_;
    qsizetype renders_ = 0;
};

} // namespace zv
