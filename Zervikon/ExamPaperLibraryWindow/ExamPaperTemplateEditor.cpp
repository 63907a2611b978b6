/*
 * Builds a modal sheet around one working copy, paper_, which both the name field and the canvas
 * edit. Typing arrives through nameEdited and canvas changes through setPaper; each updates
 * paper_, then the save button, then the canvas, which reads the copy back through its binding.
 * The sheet leaves storing and closing to its two callbacks: neither button hides it by itself.
 */
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateEditor.h"

#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateCanvas.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace zv {

namespace {

// The palette's text colour at 62 percent opacity, so the hint stays legible on whatever
// background the theme sets.
QColor secondary(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.62);
    return c;
}

} // namespace

ExamPaperTemplateEditor::ExamPaperTemplateEditor(ProjectExamPaper paper, std::function<void(const ProjectExamPaper&)> save,
                                                 std::function<void()> cancel, ScanPreviewRenderer* renderer,
                                                 QWidget* parent)
    : QDialog(parent), paper_(std::move(paper)), onSave_(std::move(save)), onCancel_(std::move(cancel)),
      undo_(new QUndoStack(this))
{
    setObjectName(QStringLiteral("examPaperTemplateEditor"));
    setWindowTitle(QStringLiteral("Examenpapier bewerken"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(fixedSize);
    applyWorkspaceTheme(this, WorkStep::marking);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Examenpapier bewerken"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto* nameLabel = new QLabel(QStringLiteral("Naam"), this);
    name_ = new QLineEdit(paper_.manifest.displayName, this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setPlaceholderText(QStringLiteral("Naam"));
    name_->setAccessibleName(QStringLiteral("Naam"));
    nameLabel->setBuddy(name_);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(name_, 1);
    column->addLayout(nameRow);

    auto* hint = new QLabel(QStringLiteral("Controleer of alle pagina\u2019s blanco zijn. Versleep de magenta kaders en "
                                           "hun hoeken. De verticale hulplijn bepaalt de standaardpositie van scores."),
                            this);
    hint->setWordWrap(true);
    QFont callout = hint->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.93);
    hint->setFont(callout);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, secondary(palette()));
    hint->setPalette(hintPalette);
    column->addWidget(hint);

    canvas_ = new ExamPaperTemplateCanvas(renderer, this);
    canvas_->setMinimumSize(600, 440);
    // The getter hands out a copy of paper_, so the canvas changes the sheet's paper only through
    // setPaper. That method uses save_, which is created further down, so the setter must not run
    // before the constructor has made the buttons.
    canvas_->bind({[this] { return paper_; }, [this](const ProjectExamPaper& p) { setPaper(p); }}, true, undo_);
    column->addWidget(canvas_, 1);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Annuleer"), this);
    // Push buttons in a dialog are auto-default, so a focused Annuleer would otherwise take over
    // Enter from Bewaar.
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(QStringLiteral("Bewaar"), this);
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // textEdited fires for the user's typing but not for setText, so the setText in setPaper does
    // not come back through nameEdited.
    connect(name_, &QLineEdit::textEdited, this, &ExamPaperTemplateEditor::nameEdited);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_)
            onCancel_();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (save_->isEnabled() && onSave_)
            onSave_(paper_);
    });

    // The sheet's own Undo and Redo; a focused name field takes the keys for its text first.
    auto* undo = undo_->createUndoAction(this, QStringLiteral("Herstel"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only when its action belongs to a widget, hence addAction here and for
    // redo.
    addAction(undo);
    auto* redo = undo_->createRedoAction(this, QStringLiteral("Opnieuw"));
    redo->setShortcuts(QKeySequence::Redo);
    redo->setShortcutContext(Qt::WindowShortcut);
    addAction(redo);

    save_->setEnabled(!paper_.manifest.displayName.trimmed().isEmpty());
}

ExamPaperTemplateEditor::~ExamPaperTemplateEditor() = default;

// The base reject is not called, so the sheet stays visible until the callback closes it. Escape
// and the window's close button both arrive here.
void ExamPaperTemplateEditor::reject()
{
    if (onCancel_)
        onCancel_();
}

// Takes over a whole variant from the canvas, including its name, and brings the widgets in line
// with it.
void ExamPaperTemplateEditor::setPaper(const ProjectExamPaper& paper)
{
    paper_ = paper;
    // setText moves the cursor to the end and clears the field's own undo history, so it is
    // skipped when the name is the same, as after dragging a frame.
    if (name_->text() != paper_.manifest.displayName)
        name_->setText(paper_.manifest.displayName);
    save_->setEnabled(!paper_.manifest.displayName.trimmed().isEmpty());
    canvas_->refresh();
}

// Stores the name as typed and puts nothing on undo_. Trimming serves only the check: a name of
// spaces alone disables Bewaar, while outer spaces in a valid name are kept.
void ExamPaperTemplateEditor::nameEdited(const QString& text)
{
    paper_.manifest.displayName = text;
    save_->setEnabled(!text.trimmed().isEmpty());
    canvas_->refresh();
}

} // namespace zv
