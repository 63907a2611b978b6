#pragma once
// Fakes of the platform layers: a manual clock and scheduler, a window system, document panels,
// document windows, a sound sink and window alerts.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowSystem.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Sound/SoundSink.h"
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Session/WindowAlerts.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <map>

namespace zv::test {

// Delayed calls run only when the test advances the clock.
class ManualScheduler final : public Scheduler {
public:
    ScheduledCall after(std::chrono::milliseconds delay, std::function<void()> call) override;
    std::chrono::milliseconds now() const override { return now_; }
    // Advances the clock, running every call that falls due, in time order.
    void advance(std::chrono::milliseconds by);
    // Runs the calls due now (zero delays).
    void runDue() { advance(std::chrono::milliseconds(0)); }
    int pendingCount() const;

private:
    struct Entry {
        std::chrono::milliseconds due;
        quint64 order;
        std::shared_ptr<ScheduledCall::State> state;
        std::function<void()> call;
    };
    std::chrono::milliseconds now_{0};
    quint64 order_ = 0;
    std::vector<Entry> entries_;
};

// Installs itself as Scheduler::main() while it lives.
class ScopedMainScheduler {
public:
    ScopedMainScheduler() { Scheduler::setMainForTesting(&scheduler); }
    ~ScopedMainScheduler() { Scheduler::setMainForTesting(nullptr); }
    ManualScheduler scheduler;
};

// In-memory preferences installed as Preferences::standard() while it lives.
class ScopedPreferences {
public:
    ScopedPreferences() { Preferences::setStandardForTesting(&preferences); }
    ~ScopedPreferences() { Preferences::setStandardForTesting(nullptr); }
    Preferences preferences;
};

// A fresh, empty data folder of the app (the stores of saved lists and exam papers) while it
// lives: the home folder moves into a temporary one, as the test mode of the standard paths
// reads the data location from it.
class ScopedAppData {
public:
    ScopedAppData() : previous_(qgetenv("HOME")) { qputenv("HOME", QFile::encodeName(home_.path())); }
    ~ScopedAppData() { qputenv("HOME", previous_); }
    QString path() const { return home_.path(); }

private:
    QTemporaryDir home_;
    QByteArray previous_;
};

class FakeWindowSystem final : public WindowSystem {
public:
    bool active = true;
    bool modal = false;
    bool filePanel = false;
    QObject* key = nullptr;
    QObject* main = nullptr;
    QList<QObject*> ordered;
    QSet<QObject*> sheets;
    QSet<QObject*> hidden;
    QSet<QObject*> miniaturized;
    // window -> its tab group (in order) and the selected tab
    std::map<QObject*, QList<QObject*>> groups;
    std::map<QObject*, QObject*> selected;

    bool isApplicationActive() const override { return active; }
    bool hasModalWindow() const override { return modal; }
    QObject* keyWindow() const override { return key; }
    QObject* mainWindow() const override { return main; }
    QList<QObject*> orderedWindows() const override { return ordered; }
    bool hasAttachedSheet(QObject* w) const override { return sheets.contains(w); }
    bool isFilePanelVisible() const override { return filePanel; }
    bool isVisible(QObject* w) const override { return w && !hidden.contains(w); }
    bool isMiniaturized(QObject* w) const override { return miniaturized.contains(w); }
    QList<QObject*> tabGroupWindows(QObject* w) const override
    {
        auto it = groups.find(w);
        return it == groups.end() ? QList<QObject*>{w} : it->second;
    }
    QObject* selectedTab(QObject* w) const override
    {
        auto it = selected.find(w);
        return it == selected.end() ? w : it->second;
    }
};

// Panels and alerts answered by the test; every call is recorded.
class FakePresenter final : public DocumentPresenter {
public:
    OpenChoice openChoice;
    std::optional<QString> savePath;
    KeepChoice keepChoice = KeepChoice::cancel;
    FailedSaveChoice failedSaveChoice = FailedSaveChoice::cancel;
    // Answers to the questions about changes, taken in turn; the last one repeats.
    QList<SaveChoice> saveChoices{SaveChoice::cancel};
    RecoveryChoice recoveryChoice = RecoveryChoice::recover;
    InUseChoice inUseChoice = InUseChoice::cancel;
    SaveInUseChoice saveInUseChoice = SaveInUseChoice::cancel;
    ChangedFileChoice changedFileChoice = ChangedFileChoice::cancel;
    // The files asked about as open elsewhere, and the documents whose file changed on disk.
    QList<FileInUse> inUseQuestions;
    // The files open elsewhere that a document was about to be saved in, with the document's name.
    QList<std::pair<QString, FileInUse>> saveInUseQuestions;
    QStringList changedFileQuestions;
    // Runs while the question about a file open elsewhere shows.
    std::function<void()> whileInUseQuestionShows;
    // Runs while the question whether to open a recovery copy shows.
    std::function<void()> whileRecoveryQuestionShows;
    int openPanels = 0;
    int savePanels = 0;
    int keepQuestions = 0;
    int failedSaveQuestions = 0;
    // The documents asked about their changes, by name, in order.
    QStringList saveQuestions;
    // The recovery copies offered, as "name" (or "name (naamloos)").
    QStringList recoveryOffers;
    QStringList recoveryErrors;
    QStringList openErrors;
    QStringList saveErrors;
    QStringList recoveryCopyErrors;
    QStringList errors;

    // Runs while the Open panel shows (the panel is modal: the app's timers go on meanwhile).
    std::function<void()> whileOpenPanelShows;

    OpenChoice runOpenPanel(const DocumentType&) override
    {
        ++openPanels;
        if (whileOpenPanelShows)
            whileOpenPanelShows();
        return openChoice;
    }
    bool closeOpenPanel() override { return false; }
    std::optional<QString> runSavePanel(Document&, const DocumentType&) override
    {
        ++savePanels;
        return savePath;
    }
    SaveChoice askToSaveChanges(Document& d) override
    {
        const SaveChoice choice = saveChoices.value(saveQuestions.size(), saveChoices.isEmpty() ? SaveChoice::cancel : saveChoices.last());
        saveQuestions << d.displayName();
        return choice;
    }
    KeepChoice askToKeepNewDocument(Document&) override
    {
        ++keepQuestions;
        return keepChoice;
    }
    RecoveryChoice askToRecover(const RecoveryCopy& copy) override
    {
        recoveryOffers << (copy.untitled ? copy.name + " (naamloos)" : copy.name);
        if (whileRecoveryQuestionShows)
            whileRecoveryQuestionShows();
        return recoveryChoice;
    }
    void presentRecoveryError(const RecoveryCopy& copy, const DocumentError& e) override
    {
        recoveryErrors << copy.name + ": " + e.description();
    }
    FailedSaveChoice askAfterFailedSave(Document&, const DocumentError&) override
    {
        ++failedSaveQuestions;
        return failedSaveChoice;
    }
    InUseChoice askToOpenFileInUse(const FileInUse& use) override
    {
        inUseQuestions << use;
        if (whileInUseQuestionShows)
            whileInUseQuestionShows();
        return inUseChoice;
    }
    SaveInUseChoice askToSaveOverFileInUse(Document& d, const FileInUse& use) override
    {
        saveInUseQuestions.append({d.displayName(), use});
        return saveInUseChoice;
    }
    ChangedFileChoice askAboutChangedFile(Document& d) override
    {
        changedFileQuestions << d.displayName();
        return changedFileChoice;
    }
    void presentOpenError(const QString& path, const DocumentError& e) override { openErrors << path + ": " + e.description(); }
    void presentSaveError(Document&, const DocumentError& e) override { saveErrors << e.description(); }
    void presentRecoveryCopyError(Document&, const DocumentError& e) override { recoveryCopyErrors << e.description(); }
    void presentError(const DocumentError& e) override { errors << e.description(); }
};

// One plain window object per document.
class FakeWindowing final : public DocumentWindowing {
public:
    int shows = 0;
    void makeWindows(Document& d) override { d.addWindow(new QObject(&d)); }
    void showWindows(Document&) override { ++shows; }
    void closeWindows(Document& d) override
    {
        for (QObject* w : d.windows()) {
            if (beforeClose)
                beforeClose(w);
            d.removeWindow(w);
            delete w;
        }
    }
    std::function<void(QObject*)> beforeClose;
};

class FakeSoundSink final : public SoundSink {
public:
    QStringList played;
    void play(const QString& name) override { played << name; }
};

// Confirmations answered with `answer`; each is recorded as "title|message|button".
class FakeAlerts final : public WindowAlerts {
public:
    bool answer = true;
    QStringList asked;
    QList<QObject*> windows;
    // When set, alerts and confirmations are shown by it (the app's message boxes) after they are noted.
    WindowAlerts* shows = nullptr;
    bool confirm(QObject* window, const QString& title, const QString& message, const QString& destructive) override
    {
        windows << window;
        asked << title + "|" + message + "|" + destructive;
        return shows ? shows->confirm(window, title, message, destructive) : answer;
    }
    // Every alert shown, as "title|message", before it is answered as WindowAlerts does.
    QStringList presented;
    // Answers a presented alert with the button it gives; none leaves it to WindowAlerts.
    std::function<std::optional<int>(const WindowAlert&)> choose;
    // While set, a presented alert stays up until `held` is answered.
    bool holds = false;
    std::function<void(std::optional<int>)> held;
    // The last alert presented, whole.
    std::optional<WindowAlert> lastAlert;
    void present(QObject* window, const WindowAlert& alert, std::function<void(std::optional<int>)> answered) override
    {
        presented << alert.title + "|" + alert.message;
        lastAlert = alert;
        if (shows) {
            shows->present(window, alert, std::move(answered));
            return;
        }
        if (holds) {
            held = std::move(answered);
            return;
        }
        if (choose)
            if (const std::optional<int> button = choose(alert)) {
                if (answered)
                    answered(button);
                return;
            }
        WindowAlerts::present(window, alert, std::move(answered));
    }
};

} // namespace zv::test

namespace zv::test {

// A document of one line of text, for the document layer's own tests.
class TextDocument final : public Document {
    Q_OBJECT
public:
    explicit TextDocument(QString text = {}) : text_(std::move(text)) {}
    const QString& text() const { return text_; }
    // One undo step.
    void setText(const QString& text);
    std::function<void(const QString&)> makeWriter() const override;
    static DocumentType type();

private:
    friend class SetTextCommand;
    QString text_;
};

// A document controller over text documents with fake panels and windows, reading in the
// foreground, with recovery copies in a folder of its own.
struct DocumentsFixture {
    DocumentsFixture();
    QTemporaryDir recoveryFolder;
    DocumentController controller;
    FakePresenter presenter;
    FakeWindowing windowing;
};

} // namespace zv::test
