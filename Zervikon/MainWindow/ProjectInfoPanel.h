#pragma once
// The floating "Info" panel of one project window: a tool window over the project window that
// shows an InfoPanelSnapshot (heading, context, sections that fold open and shut, the selected
// student's general comment). It only displays and reports comment edits; the window saves them.
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ProjectWindow/InfoPanelSnapshot.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace zv {

class ProjectInfoPanel final : public QObject, public WindowInfoPanel {
    Q_OBJECT
public:
    using CommentHandler = std::function<void(const QUuid& student, const QString& text)>;
    static constexpr QSize defaultSize{345, 400};
    static constexpr QSize minimumSize{300, 255};

    explicit ProjectInfoPanel(QObject* parent = nullptr);
    ~ProjectInfoPanel() override;

    // The project window the panel belongs to (none: it cannot open). A new owner closes it.
    void attach(QWidget* owner);
    QWidget* owner() const { return owner_; }
    // Closes the open panel; else opens it with this content over the owner.
    void toggle(const InfoPanelSnapshot& snapshot, WorkStep step, CommentHandler onStudentComment);

    bool isOpen() const override { return open_; }
    // Shows a snapshot that differs from the shown one; nothing while closed.
    void refresh(const InfoPanelSnapshot& snapshot) override;
    void setWorkspaceStep(WorkStep step) override;
    void close() override;

    const std::optional<InfoPanelSnapshot>& snapshot() const { return snapshot_; }
    WorkStep workspaceStep() const { return step_; }
    // The panel window once it was first opened.
    QWidget* window() const { return window_; }
    QPlainTextEdit* commentEditor() const { return editor_; }
    // How often the content was drawn (an equal snapshot draws nothing).
    int redrawCount() const { return redraws_; }

private:
    class PanelWindow;
    void create();
    void closed();
    void redraw();
    void showComment(const InfoPanelSnapshot::StudentComment& comment);
    QWidget* sectionView(const InfoPanelSnapshot::Section& section, QWidget* parent);

    QPointer<QWidget> owner_;
    QPointer<QWidget> window_;
    QWidget* content_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QWidget* commentBox_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    std::optional<QUuid> editorStudent_;
    bool updatingEditor_ = false;
    bool open_ = false;
    WorkStep step_ = WorkStep::assignment;
    std::optional<InfoPanelSnapshot> snapshot_;
    CommentHandler onStudentComment_;
    QHash<QString, bool> expanded_;
    int redraws_ = 0;
};

} // namespace zv
