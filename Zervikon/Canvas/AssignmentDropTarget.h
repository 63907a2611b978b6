#pragma once
// The receiving side of assignment drags over a page canvas: it feeds the host's drag events to
// `AssignmentDropRules`, shows where the item would land as question guides over the pages (with
// the item's title and dashed lines between the parts), and scrolls the canvas while a question is
// stretched with Shift. The host owns one target and forwards its drag events.
#include "Zervikon/Canvas/AssignmentDropRules.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/ScanPaperView.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>

namespace zv {

namespace AssignmentDropPreviewRules {
// One autoscroll step for a pointer at `y` in a visible area of `visibleHeight` (screen points):
// up to 27 points per update within 40 points (at most a third of the height) of an edge.
double autoscrollDelta(double y, double visibleHeight);
// The drag event as the rules see it; `sequence` names the drag.
AssignmentDropEvent event(const QDropEvent& event, QPointF position, qint64 sequence);
} // namespace AssignmentDropPreviewRules

// The layer that carries the preview; it never takes the pointer.
class AssignmentDropPreview : public QWidget {
public:
    explicit AssignmentDropPreview(QWidget* parent = nullptr);
    ScanQuestionConnectionsView* connections() const { return connections_; }

private:
    ScanQuestionConnectionsView* connections_;
};

template <class Key> class AssignmentDropTarget {
public:
    using Host = AssignmentDropHost<Key>;
    AssignmentDropRules<Key> rules;

    AssignmentDropTarget() = default;
    ~AssignmentDropTarget() { delete preview_; }
    AssignmentDropTarget(const AssignmentDropTarget&) = delete;
    AssignmentDropTarget& operator=(const AssignmentDropTarget&) = delete;

    void setConfiguration(std::optional<AssignmentDropConfiguration<Key>> configuration)
    {
        rules.configuration = std::move(configuration);
        if (!rules.configuration)
            clearPreview();
    }
    bool isDraggingOverCanvas() const { return rules.isDraggingOverCanvas(); }

    // Dragging entered or moved; the answer is the operation to offer (copy or none).
    Qt::DropAction update(const AssignmentDropEvent& event, QWidget* view, QAbstractScrollArea* scroll, const Host& host)
    {
        auto result = rules.update(event, host, scroll != nullptr);
        if (result.scrolls) {
            autoscroll(scroll, view->mapTo(scroll->viewport(), event.position.toPoint()).y());
            result = rules.update(event, host, false);
        }
        if (!result.placement) {
            hidePreview();
            return Qt::IgnoreAction;
        }
        draw(*result.placement, result.title, view, host);
        return result.operation;
    }
    void exit() { clearPreview(); }
    bool perform(const AssignmentDropEvent& event, const Host& host)
    {
        const bool ok = rules.perform(event, host);
        hidePreview();
        return ok;
    }

    // The preview layer while one is shown (tests, screenshots).
    AssignmentDropPreview* preview() const { return preview_ && preview_->parentWidget() ? preview_.data() : nullptr; }
    const QHash<Key, ScanPaperView*>& papers() const { return papers_; }

private:
    void autoscroll(QAbstractScrollArea* scroll, double y)
    {
        const double delta = AssignmentDropPreviewRules::autoscrollDelta(y, scroll->viewport()->height());
        if (std::abs(delta) > 0.1)
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + int(std::lround(delta)));
    }

    void draw(const AssignmentDropPlacement<Key>& placement, const QString& title, QWidget* view, const Host& host)
    {
        if (!preview_)
            preview_ = new AssignmentDropPreview;
        if (preview_->parentWidget() != view) {
            preview_->setParent(view);
            preview_->show();
        }
        preview_->setGeometry(view->rect());
        preview_->raise();
        preview_->connections()->setGeometry(preview_->rect());
        const QColor ink = rules.configuration ? rules.configuration->guideInk : PDFSupport::correctionInk();
        preview_->connections()->setInk(ink);
        const bool dark = isDarkAppearance(view->palette());
        QList<QRectF> frames;
        QSet<Key> shown;
        for (const Key& key : placement.orderedPages) {
            const auto fragment = placement.fragments.constFind(key);
            const auto page = host.pageInfo ? host.pageInfo(key) : std::nullopt;
            if (fragment == placement.fragments.constEnd() || !page)
                continue;
            const QRectF frame = page->frame;
            if (const auto guide = QuestionGuideAppearance::frame(*fragment, QRectF(QPointF(0, 0), frame.size()), 1))
                frames.append(guide->translated(frame.topLeft()));
            if (!frame.intersects(QRectF(preview_->rect())))
                continue;
            shown.insert(key);
            ScanPaperView*& paper = papers_[key];
            if (!paper) {
                paper = new ScanPaperView(preview_);
                paper->setAttribute(Qt::WA_TransparentForMouseEvents);
                paper->stackUnder(preview_->connections());
                paper->show();
            }
            PaperViewState state;
            state.showsOnlyQuestionGuide = true;
            state.isQuestionProposal = true;
            state.pageSize = frame.size();
            state.guideInk = ink;
            state.usesDarkPaper = dark;
            state.guideTitle = title;
            state.questionGuides = {QuestionPageGuide{QuestionGuidePart{0, 1}, *fragment}};
            paper->setState(state);
            paper->setGeometry(frame.toAlignedRect());
            paper->update();
        }
        for (auto it = papers_.begin(); it != papers_.end();) {
            if (shown.contains(it.key())) {
                ++it;
                continue;
            }
            delete it.value();
            it = papers_.erase(it);
        }
        preview_->connections()->setConnections(questionConnections(frames));
    }

    void hidePreview()
    {
        qDeleteAll(papers_);
        papers_.clear();
        if (preview_) {
            preview_->connections()->setConnections({});
            preview_->hide();
            preview_->setParent(nullptr);
        }
    }
    void clearPreview()
    {
        hidePreview();
        rules.clear();
    }

    QPointer<AssignmentDropPreview> preview_;
    QHash<Key, ScanPaperView*> papers_;
};

} // namespace zv
