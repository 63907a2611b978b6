#pragma once
// The exam-paper library window's panels and alerts answered by the test, and the waits and drags
// on its editor sheet and template canvas (widget tests only).
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryPresenter.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryView.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateCanvas.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateEditor.h"

#include <QCoreApplication>
#include <QList>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>

namespace zv::test {

// Panels and alerts answered by the test: picked files in turn (an empty string cancels), names
// typed in the rename dialog, removal answers.
struct AnsweredExamPaperPanels final : ExamPaperLibraryPresenter {
    QStringList files;
    QStringList names;
    bool removes = true;
    QStringList asked;
    int panels = 0;
    bool holdPanels = false; // keep panels open until `answer`
    QList<std::function<void(std::optional<QString>)>> open;

    void choosePDF(QWidget*, std::function<void(std::optional<QString>)> done) override
    {
        ++panels;
        if (holdPanels) {
            open.append(std::move(done));
            return;
        }
        answer(std::move(done));
    }
    void answer(std::function<void(std::optional<QString>)> done)
    {
        const QString file = files.isEmpty() ? QString() : files.takeFirst();
        done(file.isEmpty() ? std::nullopt : std::optional<QString>(file));
    }
    void showError(QWidget*, const QString& message) override { asked << "Examenpapier|" + message; }
    std::optional<QString> askName(QWidget*, const QString& name) override
    {
        asked << "Naam wijzigen|" + name;
        if (names.isEmpty())
            return std::nullopt;
        return names.takeFirst();
    }
    bool confirmRemoval(QWidget*) override
    {
        asked << "Examenpapier verwijderen?";
        return removes;
    }
};

inline bool editorSheetOpen(ExamPaperLibraryView& view)
{
    return QTest::qWaitFor([&] { return view.editor() && view.editor()->isVisible(); }, 10000);
}

inline bool canvasPagesShown(ExamPaperTemplateCanvas& canvas)
{
    return QTest::qWaitFor([&] { return canvas.hasDocument() && canvas.pageCount() > 0 && canvas.hasImage(0); }, 10000);
}

inline void sendCanvasMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A drag on the canvas's viewport from one point to another, in steps.
inline void canvasDrag(ExamPaperTemplateCanvas& canvas, QPointF from, QPointF to)
{
    QWidget* viewport = canvas.viewport();
    sendCanvasMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        sendCanvasMouse(viewport, QEvent::MouseMove, from + (to - from) * (i / 4.0), Qt::LeftButton);
    sendCanvasMouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The viewport point of a unit point on page `index`.
inline QPointF canvasPoint(ExamPaperTemplateCanvas& canvas, qsizetype index, QPointF unit)
{
    const QRectF frame = canvas.pageFrame(index);
    return {frame.left() + unit.x() * frame.width(), frame.top() + unit.y() * frame.height()};
}

} // namespace zv::test
