#pragma once
// Turns a widget into a drop target for PDF files: dragged file URLs and PDF data are accepted
// while enabled, a tinted frame marks the widget while an accepted drag hovers over it, and the
// read files of one drop (or its first error) go to `onImport` once, on the UI thread.
#include "Zervikon/Workflow/PDFImportTarget.h"

#include <QObject>
#include <QPointer>

class QMimeData;
class QWidget;

namespace zv {

class PDFDropTarget final : public QObject {
public:
    PDFDropTarget(QWidget* target, bool allowsMultiple, std::function<void(PDFDropOutcome)> onImport);
    ~PDFDropTarget() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isTargeted() const { return targeted_; }

    // The items of a drop: its file URLs, else its PDF data.
    static QList<DroppedItem> items(const QMimeData& data);
    // Whether a drag carries anything the target takes.
    static bool accepts(const QMimeData& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTargeted(bool targeted);

    QPointer<QWidget> target_;
    QWidget* frame_ = nullptr;
    bool allowsMultiple_;
    bool enabled_ = true;
    bool targeted_ = false;
    std::function<void(PDFDropOutcome)> onImport_;
};

} // namespace zv
