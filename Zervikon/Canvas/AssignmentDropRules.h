#pragma once
// The rules of a page canvas that takes assignment drags: which drags it accepts, where the
// dragged item lands, and what a drop stores in the drag session. Generic over the page key
// (PageRef on scans, the page index on reference PDFs). The widget side (the preview over the
// pages, scrolling) is `AssignmentDropTarget`; everything here runs without a display, on
// synthetic events.
#include "Zervikon/Canvas/AssignmentDragSession.h"
#include "Zervikon/Linking/AssignmentDropGeometry.h"

#include "Platform/Tasks/WorkPool.h"
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

// One dragging update, as the rules see it.
struct AssignmentDropEvent {
    const QObject* source = nullptr; // the drag's source: null for drags of other applications
    QByteArray payload;              // the data under the private type
    qint64 sequence = 0;             // the same for every update of one drag
    QPointF position;                // in the host view
    Qt::KeyboardModifiers modifiers;
};

template <class Key> struct AssignmentDropPage {
    Key key{};
    qint64 index = 0; // in its PDF
    QRectF frame;     // in the host view
    QByteArray data;  // the PDF holding the page
    // Text boxes already known for the page (stored recognition); none when none are known.
    std::function<std::optional<QList<QRectF>>()> knownText;
};

template <class Key> struct AssignmentDropConfiguration {
    QPointer<AssignmentDragSession> session;
    // The host's proposal for the item on a page at a unit point, given the page's text boxes;
    // none refuses the item there.
    std::function<std::optional<QRectF>(const AssignmentDragItem&, const Key&, QPointF, const QList<QRectF>&)> region;
    std::function<bool(const AssignmentDragItem&, const AssignmentDropPlacement<Key>&)> apply;
    std::function<bool(const AssignmentDragItem&)> fullWidth = [](const AssignmentDragItem&) { return true; };
    QColor guideInk;
    // Whether the item names only things of the current project.
    std::function<bool(const AssignmentDragItem&)> belongs;
};

// What the host offers the rules on each update.
template <class Key> struct AssignmentDropHost {
    QRectF bounds; // the host view's bounds
    QList<Key> pages; // in display order
    std::function<std::optional<AssignmentDropPage<Key>>(QPointF)> locate;
    std::function<std::optional<AssignmentDropPage<Key>>(const Key&)> pageInfo;
};

namespace AssignmentDropText {
// The text boxes of one page: the phrases of its text layer, else the lines recognised from its
// image. Runs on a worker; an unreadable document or page gives an empty list.
QList<QRectF> load(const QByteArray& pdf, qint64 pageIndex, const std::atomic_bool& cancelled);
} // namespace AssignmentDropText

// Text boxes per page, loaded once per page and document bytes on the thread pool.
template <class Key> class AssignmentDropTextCache {
public:
    using Loader = std::function<QList<QRectF>(const QByteArray&, qint64, const std::atomic_bool&)>;
    Loader loader = &AssignmentDropText::load;

    AssignmentDropTextCache() = default;
    AssignmentDropTextCache(const AssignmentDropTextCache&) = delete;
    AssignmentDropTextCache& operator=(const AssignmentDropTextCache&) = delete;
    ~AssignmentDropTextCache()
    {
        for (const auto& task : tasks_)
            task->store(true);
    }

    // The loaded boxes, or an empty list while they load (a later update finds them).
    QList<QRectF> boxes(const AssignmentDropPage<Key>& page)
    {
        const auto source = source_.constFind(page.key);
        if (source == source_.constEnd() || !(source->isSharedWith(page.data) || *source == page.data)) {
            if (const auto task = tasks_.take(page.key))
                task->store(true);
            source_.insert(page.key, page.data);
            text_.remove(page.key);
        }
        if (const auto found = text_.constFind(page.key); found != text_.constEnd())
            return *found;
        if (!tasks_.contains(page.key)) {
            auto cancelled = std::make_shared<std::atomic_bool>(false);
            tasks_.insert(page.key, cancelled);
            std::weak_ptr<int> alive = alive_;
            WorkPool::shared().start([this, alive, cancelled, loader = loader, key = page.key,
                                                  data = page.data, index = page.index] {
                QList<QRectF> boxes = loader(data, index, *cancelled);
                if (cancelled->load())
                    return;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, alive, cancelled, key, boxes = std::move(boxes)] {
                        if (cancelled->load() || alive.expired())
                            return;
                        text_.insert(key, boxes);
                        tasks_.remove(key);
                    },
                    Qt::QueuedConnection);
            });
        }
        return {};
    }
    bool isLoading(const Key& key) const { return tasks_.contains(key); }

private:
    QHash<Key, QList<QRectF>> text_;
    QHash<Key, QByteArray> source_;
    QHash<Key, std::shared_ptr<std::atomic_bool>> tasks_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

template <class Key> class AssignmentDropRules {
public:
    using Placement = AssignmentDropPlacement<Key>;
    using Host = AssignmentDropHost<Key>;

    struct Accepted {
        AssignmentDragItem item; // as it lands on pages
        QString title;
    };
    struct Update {
        Qt::DropAction operation = Qt::IgnoreAction; // copy while a placement is shown
        std::optional<Placement> placement;
        QString title;
        bool scrolls = false; // the host takes one autoscroll step first
    };

    std::optional<AssignmentDropConfiguration<Key>> configuration;
    AssignmentQuestionDropSizing<Key> sizing;
    std::optional<qint64> sequence;
    AssignmentDropTextCache<Key> text;

    bool isDraggingOverCanvas() const { return sequence.has_value(); }

    // The item of a drag this canvas may take: a drag of the configured session (never of another
    // application), with the session's own payload, naming only things of the current project,
    // and of a kind that lands on pages.
    std::optional<Accepted> accepted(const AssignmentDropEvent& event) const
    {
        if (!configuration || !configuration->session || !event.source)
            return std::nullopt;
        AssignmentDragSession& session = *configuration->session;
        const auto payload = session.item(event.source);
        if (!payload || !session.matches(event.source, event.payload))
            return std::nullopt;
        if (configuration->belongs && !configuration->belongs(payload->item))
            return std::nullopt;
        const auto item = payload->item.pdfItem();
        if (!item)
            return std::nullopt;
        return Accepted{*item, payload->title};
    }

    Update update(const AssignmentDropEvent& event, const Host& host, bool hasScrollView)
    {
        Update result;
        const auto item = accepted(event);
        if (!item) {
            clear();
            return result;
        }
        const bool shift = event.modifiers & Qt::ShiftModifier;
        result.scrolls = item->item.isQuestion() && sequence == event.sequence && sizing.hasPreview() && shift &&
                         hasScrollView;
        result.placement = placement(item->item, event, host);
        result.title = item->title;
        if (result.placement)
            result.operation = Qt::CopyAction;
        return result;
    }

    // Stores the drop's effect in the session; false when nothing lands here.
    bool perform(const AssignmentDropEvent& event, const Host& host)
    {
        const auto item = accepted(event);
        std::optional<Placement> where;
        if (item)
            where = placement(item->item, event, host);
        if (!item || !where) {
            clear();
            return false;
        }
        auto apply = configuration->apply;
        configuration->session->acceptDrop([apply, dropped = item->item, at = *where] {
            if (apply)
                apply(dropped, at);
        });
        clear();
        return true;
    }

    void clear()
    {
        sizing = {};
        sequence.reset();
    }

    std::optional<Placement> placement(const AssignmentDragItem& item, const AssignmentDropEvent& event, const Host& host)
    {
        if (!configuration)
            return std::nullopt;
        if (sequence != event.sequence) {
            clear();
            sequence = event.sequence;
        }
        const QPointF point = event.position;
        const bool shift = event.modifiers & Qt::ShiftModifier;
        const bool option = event.modifiers & Qt::AltModifier;
        const bool question = item.isQuestion();
        const auto& config = *configuration;
        const auto regionOf = [&](const Key& key, QPointF at, const QList<QRectF>& boxes) {
            return config.region ? config.region(item, key, at, boxes) : std::optional<QRectF>();
        };
        const std::optional<AssignmentDropPage<Key>> page = host.locate ? host.locate(point) : std::nullopt;

        if (shift && question && sizing.hasPreview() && host.bounds.contains(point)) {
            std::optional<AssignmentDropPage<Key>> target = page;
            if (!target) {
                for (qsizetype i = host.pages.size() - 1; i >= 0 && !target; --i) {
                    const auto candidate = host.pageInfo ? host.pageInfo(host.pages[i]) : std::nullopt;
                    if (candidate && point.y() >= candidate->frame.top())
                        target = candidate;
                }
            }
            if (!target && !host.pages.isEmpty() && host.pageInfo)
                target = host.pageInfo(host.pages.first());
            if (!target || !(target->frame.width() > 0 && target->frame.height() > 0))
                return std::nullopt;
            const double y = (point.y() - target->frame.top()) / target->frame.height();
            return sizing.update(target->key, y, true, std::nullopt, host.pages, config.fullWidth(item),
                                 [&](const Key& key) { return regionOf(key, QPointF(0, 0), {}).has_value(); });
        }
        if (!page || !(page->frame.width() > 0 && page->frame.height() > 0)) {
            sizing = {};
            return std::nullopt;
        }
        const QPointF unit((point.x() - page->frame.left()) / page->frame.width(),
                           (point.y() - page->frame.top()) / page->frame.height());
        const std::optional<QRectF> fallback = regionOf(page->key, unit, {});
        if (!fallback)
            return std::nullopt;
        const auto everyPage = [](const Key&) { return true; };
        if (question && option)
            return sizing.update(page->key, unit.y(), shift, AssignmentDropGeometry::oneRowQuestion(unit), host.pages,
                                 config.fullWidth(item), everyPage);
        std::optional<QList<QRectF>> boxes = page->knownText ? page->knownText() : std::nullopt;
        if (!boxes || boxes->isEmpty())
            boxes = text.boxes(*page);
        std::optional<QRectF> proposal = fallback;
        if (!boxes->isEmpty())
            if (const auto fromText = regionOf(page->key, unit, *boxes))
                proposal = fromText;
        if (!question)
            return Placement(page->key, {{page->key, *proposal}}, QList<Key>{page->key});
        return sizing.update(page->key, unit.y(), shift, proposal, host.pages, config.fullWidth(item), everyPage);
    }
};

} // namespace zv
