#pragma once
// The workspace of the discussion step: the exercise ("Toets") and the solution
// ("Correctiemodel") side by side, or one of them with a picker, each under a header with the
// selected question and the pane's fit menu. The two PDF views are made once and kept.
#include "Zervikon/Canvas/PDFPageFitRequest.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QByteArray>
#include <QMap>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QSplitter;
class QToolButton;

namespace zv {
class ReferencePDFView;
class RoundedModePicker;
class ScanPreviewRenderer;
class WorkspaceSplitSizing;

class DiscussionWorkspace : public QWidget {
    Q_OBJECT
public:
    struct Document {
        std::optional<QByteArray> data;
        qint64 pageCount = 0;
        qint64 page = 0;
        bool operator==(const Document& o) const
        {
            return pageCount == o.pageCount && page == o.page && sameBytes(data, o.data);
        }
    };
    struct Input {
        QList<Question> questions; // in the discussion order, not filtered
        std::optional<QString> selectedQuestion;
        bool isSplit = true;
        DiscussionDocument singleDocument = DiscussionDocument::solution;
        Document exercise;
        Document solution;
        bool invertsColors = false;
        bool operator==(const Input&) const = default;
    };
    struct Actions {
        std::function<void(DiscussionDocument)> chooseDocument;
        std::function<void(InputKind, qint64)> visiblePageChanged;
    };

    DiscussionWorkspace(Actions actions, ScanPreviewRenderer* renderer, QWidget* parent = nullptr);
    ~DiscussionWorkspace() override;

    // Rebuilds from the input when it differs from the last one.
    void show(const Input& input);
    // The pane's fit, as its menu asks for it; each request fits once.
    void requestFit(InputKind kind, PDFPageFitRequest request);
    // The step fade's readiness; each pane reports once its document is drawn.
    void awaitDisplay(std::optional<WorkspaceFadeReadiness> readiness);

    int derivations() const { return derivations_; }
    ReferencePDFView* view(InputKind kind) const;
    QWidget* pane(InputKind kind) const;
    QString headingText(InputKind kind) const;
    RoundedModePicker* picker(InputKind kind) const;
    QList<ActionMenuItem> fitMenuItems(InputKind kind) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Pane;
    void updateSymbols();
    Pane& paneOf(InputKind kind) const;
    void rebuild(const Input& previous, bool first);

    Actions actions_;
    Input input_;
    bool built_ = false;
    int derivations_ = 0;
    QSplitter* splitter_;
    std::unique_ptr<Pane> exercise_;
    std::unique_ptr<Pane> solution_;
    QMap<InputKind, QUuid> appliedFits_;
};

} // namespace zv
