/*
 * Stands in for time and documents in tests: a scheduler whose clock moves when told to, and a
 * plain-text document with undo, saving and reading. Scheduled calls wait in a list until
 * advance() reaches their due time, and run on the caller's stack. Text edits go through the undo
 * stack, and the fixture wires the document type into a controller that reads in the foreground.
 */
#include "tests/support/Fakes.h"

#include <algorithm>

namespace zv::test {

ScheduledCall ManualScheduler::after(std::chrono::milliseconds delay, std::function<void()> call)
{
    auto state = std::make_shared<ScheduledCall::State>();
    // The order number settles ties, so calls due at the same moment run in the order they were
    // scheduled.
    entries_.push_back({now_ + delay, order_++, state, std::move(call)});
    return ScheduledCall(state);
}

void ManualScheduler::advance(std::chrono::milliseconds by)
{
    const auto target = now_ + by;
    // A call made during this advance for the target time itself waits for the next turn.
    const quint64 startOrder = order_;
    // Searches afresh each round, as a call may schedule others. In advance(100) from 0, a call at
    // 40 that asks for 50 more runs at 90 in this same advance; one that asks for 60 more is due
    // at 100 and stays.
    for (;;) {
        auto next = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->due > target || (it->order >= startOrder && it->due == target))
                continue;
            if (next == entries_.end() || it->due < next->due || (it->due == next->due && it->order < next->order))
                next = it;
        }
        if (next == entries_.end())
            break;
        // Moved out and erased before it runs: the call may add entries, which can invalidate
        // iterators into the list.
        Entry entry = std::move(*next);
        entries_.erase(next);
        // The call sees its own due time as now, so delays it asks for count from there.
        now_ = std::max(now_, entry.due);
        fire(entry.state, entry.call);
    }
    // A call that advanced the clock further (a modal loop of its own) keeps its time.
    now_ = std::max(now_, target);
}

int ManualScheduler::pendingCount() const
{
    // Cancelled entries can still sit in the list, so its size would be too high.
    return int(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.state->cancelled; }));
}

} // namespace zv::test

#include "Platform/Files/AtomicFile.h"

#include <QFile>
#include <QUndoCommand>

namespace zv::test {

class SetTextCommand final : public QUndoCommand {
public:
    SetTextCommand(TextDocument* d, QString before, QString after) : d_(d), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override
    {
        d_->text_ = before_;
        Q_EMIT d_->contentChanged();
    }
    // QUndoStack::push() calls this at once, so it also makes the first change of the text.
    void redo() override
    {
        d_->text_ = after_;
        Q_EMIT d_->contentChanged();
    }

private:
    TextDocument* d_;
    QString before_, after_;
};

// The undo stack takes ownership of the command.
void TextDocument::setText(const QString& text) { undoStack().push(new SetTextCommand(this, text_, text)); }

std::function<void(const QString&)> TextDocument::makeWriter() const
{
    // Holds its own copy of the text, so edits made after this point do not reach the file being
    // written.
    return [text = text_](const QString& path) {
        try {
            files::writeAtomically(path, text.toUtf8());
        } catch (const files::FileError&) {
            throw DocumentError(QStringLiteral("niet te schrijven"));
        }
    };
}

DocumentType TextDocument::type()
{
    DocumentType t;
    t.identifier = QStringLiteral("test.text");
    t.extension = QStringLiteral("txt");
    t.description = QStringLiteral("Tekst");
    // Works in two steps: reading and checking happen here, while the document itself is made when
    // the returned function is called. Text that starts with BAD plays the damaged file.
    t.read = [](const QString& path, const DocumentType::ReadProgress&) -> std::function<std::unique_ptr<Document>()> {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw DocumentError(QStringLiteral("kan niet lezen"));
        const QString text = QString::fromUtf8(f.readAll());
        if (text.startsWith(QLatin1String("BAD")))
            throw DocumentError(QStringLiteral("beschadigd"));
        return [text] { return std::make_unique<TextDocument>(text); };
    };
    t.makeUntitled = [] { return std::make_unique<TextDocument>(); };
    return t;
}

DocumentsFixture::DocumentsFixture()
{
    controller.setType(TextDocument::type());
    controller.setPresenter(&presenter);
    controller.setWindowing(&windowing);
    controller.setReadsInBackground(false);
    controller.setAutosaveDelay(std::chrono::milliseconds(0));
    controller.setRecoveryFolder(recoveryFolder.path());
}

} // namespace zv::test
