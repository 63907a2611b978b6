#pragma once
// Answers the next modal message box the window shows (a workflow alert, run in a loop of its own)
// with the button titled `title`; the answer is given while the returned timer lives. `shown`, when
// given, receives the box's text, and `detail` its informative text.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <memory>

namespace zv::test {

inline std::unique_ptr<QTimer> answerNextMessageBox(const QString& title, QString* shown = nullptr,
                                                    QString* detail = nullptr)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    QObject::connect(poll.get(), &QTimer::timeout, [timer = poll.get(), title, shown, detail] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == title) {
                timer->stop();
                if (shown)
                    *shown = box->text();
                if (detail)
                    *detail = box->informativeText();
                b->click();
                return;
            }
    });
    poll->start();
    return poll;
}

} // namespace zv::test
