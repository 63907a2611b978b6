#pragma once
// The images of a prepared cloud request, numbered, each with its role; decoded off the UI
// thread. With review marks, only the work images, each with the marks drawn over its crop.
#include "Zervikon/CloudRun/CloudRunService.h"
#include "Zervikon/Model/Records.h"

#include <QImage>
#include <QMap>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace zv {

class CloudRunImageList : public QWidget {
    Q_OBJECT
public:
    CloudRunImageList(const CloudRun::Prepared& prepared, bool reviewOnly, QWidget* parent = nullptr);

    // The marks over the work images (review preview); the sizes of their pages in points.
    void setReviewMarks(const QList<ErrorMark>& marks, const QMap<PageRef, QSizeF>& pageSizes);
    // The captions on show, in order ("1 · Leerlingwerk").
    QStringList captions() const;
    static QString roleTitle(CloudRun::Role role);

Q_SIGNALS:
    void decoded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Entry;
    void showDecoded(const QList<QImage>& images);

    CloudRun::Prepared prepared_;
    bool reviewOnly_;
    QVBoxLayout* layout_;
    QList<Entry*> entries_;
    QList<ErrorMark> marks_;
    QMap<PageRef, QSizeF> pageSizes_;
};

} // namespace zv
