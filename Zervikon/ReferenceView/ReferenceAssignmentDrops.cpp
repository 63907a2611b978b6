#include "Zervikon/ReferenceView/ReferenceAssignmentDrops.h"

#include "Zervikon/ReferenceView/ReferencePDFView.h"

namespace zv {

void ReferenceAssignmentDrops::configure(std::optional<AssignmentDropConfiguration<int>> configuration,
                                         const QByteArray& data)
{
    if (configuration) {
        if (!data_) {
            view_.setAcceptDrops(true);
            view_.viewport()->setAcceptDrops(true);
        }
        data_ = data;
    } else {
        if (data_) {
            view_.setAcceptDrops(false);
            view_.viewport()->setAcceptDrops(false);
        }
        data_.reset();
    }
    target_.setConfiguration(std::move(configuration));
}

std::optional<AssignmentDropPage<int>> ReferenceAssignmentDrops::page(int index) const
{
    if (!data_ || !view_.hasDocument() || index < 0 || index >= view_.pageCount())
        return std::nullopt;
    const QRectF frame = view_.pageFrame(index);
    if (frame.isEmpty())
        return std::nullopt;
    AssignmentDropPage<int> page;
    page.key = index;
    page.index = index;
    page.frame = frame;
    page.data = *data_;
    page.knownText = [] { return std::optional<QList<QRectF>>(); };
    return page;
}

std::optional<AssignmentDropPage<int>> ReferenceAssignmentDrops::page(QPointF viewportPoint) const
{
    if (!view_.viewport()->rect().contains(viewportPoint.toPoint()))
        return std::nullopt;
    const auto page = view_.pageAt(viewportPoint);
    if (!page)
        return std::nullopt;
    return this->page(int(*page));
}

AssignmentDropHost<int> ReferenceAssignmentDrops::host() const
{
    AssignmentDropHost<int> host;
    host.bounds = view_.viewport()->rect();
    for (int i = 0; i < view_.pageCount(); ++i)
        host.pages.append(i);
    host.locate = [this](QPointF p) { return page(p); };
    host.pageInfo = [this](const int& i) { return page(i); };
    return host;
}

Qt::DropAction ReferenceAssignmentDrops::update(const AssignmentDropEvent& event)
{
    return target_.update(event, view_.viewport(), &view_, host());
}

} // namespace zv
