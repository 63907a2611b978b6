#pragma once
// One question-frame proposal on its page: the page rendered off the UI thread at 1100 pixels on
// its longer side, the frames confirmed on the page in the secondary colour and the proposal
// dashed in orange over them. A progress indicator until a page has been rendered.
#include "Zervikon/Model/CloudFrameProposal.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QUuid>
#include <QWidget>
#include <optional>

class QProgressBar;

namespace zv {
struct Project;

class CloudLinkingFramePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int renderDimension = 1100;

    explicit CloudLinkingFramePreview(QWidget* parent = nullptr);

    // Shows the proposal of the project copy; a new id starts a new render.
    void show(const CloudFrameProposal& proposal, const Project& project);

    // The proposal's page at 1100 pixels; null for a missing source, page or failed render.
    static QImage renderProposalPage(const QByteArray& pdf, qint64 pageIndex);

    const QImage& image() const { return image_; }
    const QList<QRectF>& frames() const { return frames_; }
    // The rectangle the page image is drawn in.
    QRectF imageRect() const;

Q_SIGNALS:
    // A render finished and its image is on show.
    void imageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage image_;
    std::optional<QUuid> shownID_;
    quint64 loadKey_ = 0;
    QRectF bounds_;
    QList<QRectF> frames_;
    QProgressBar* progress_;
};

} // namespace zv
