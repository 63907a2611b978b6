// A save of the class's project killed at any moment (SIGKILL, as a crash or a kill -9 ends it):
// the file is the old one or the new one, byte for byte, and beside it there is at most the one
// temporary file of a write killed between its name and the rename, which the next save removes.
//
// ZERVIKON_KILLED_SAVES=N kills N saves through unnamed temporary files (and a third as many
// through named ones) instead of the suite's 16 (and 5); the counts are printed either way.
#include "Platform/Files/AtomicFile.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "tests/support/ClassProject.h"
#include "tests/support/KilledSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

using namespace zv;
using namespace zv::test;

namespace killed_save_test {

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Where the kills of one kind of temporary file landed, told by what they left.
struct Counts {
    int kills = 0;
    int beforeAName = 0;    // the old file, nothing beside it: before the temporary file had a name
    int beforeRename = 0;   // the old file and a temporary file with its name
    int afterRename = 0;    // the new file
    int leftovers = 0;      // files beside the project after the kill
    int afterNextSave = 0;  // files beside it after the next save
    int torn = 0;           // neither the old file nor the new one

    void print(const char* kind, std::chrono::microseconds save) const
    {
        std::printf("[ killed   ] %s, saves of up to %lld ms: %d kills; the old file alone %d, the old file and a "
                    "named temporary file %d, the new file %d; %d leftovers, %d after the next save; %d torn\n",
                    kind, qlonglong(save.count() / 1000), kills, beforeAName, beforeRename, afterRename, leftovers,
                    afterNextSave, torn);
        std::fflush(stdout);
    }
};

class KilledSaves {
public:
    KilledSaves(const QString& folder, QByteArray oldBytes, QByteArray newBytes)
        : target_(QDir(folder).filePath("klas.zervik")), source_(QDir(folder).filePath("bron/klas.zervik")),
          old_(std::move(oldBytes)), new_(std::move(newBytes))
    {
        QDir(folder).mkdir("bron");
        files::writeAtomically(source_, new_);
        files::writeAtomically(target_, old_);
    }

    // A save run to its end: how long the save takes, and what it wrote is the new file.
    std::chrono::microseconds timedSave()
    {
        QProcess run;
        start(run, false, false);
        QByteArray said;
        QElapsedTimer timer;
        if (!awaitLine(run, said, "saving"))
            return {};
        timer.start();
        if (!awaitLine(run, said, "saved"))
            return {};
        const auto taken = std::chrono::microseconds(timer.nsecsElapsed() / 1000);
        run.kill();
        run.waitForFinished();
        EXPECT_EQ(fileBytes(target_), new_) << "the save does not write the file it read";
        files::writeAtomically(target_, old_);
        return taken;
    }

    // A save killed `after` its start, or where it stops before the rename; then, where the kill
    // left the new file or a temporary one, the next save, which writes the old file again.
    void kill(bool named, std::optional<std::chrono::microseconds> after, Counts& counts)
    {
        QProcess run;
        start(run, named, !after);
        QByteArray said;
        if (!awaitLine(run, said, after ? "saving" : "renaming"))
            return;
        if (after)
            std::this_thread::sleep_for(*after);
        run.kill();
        run.waitForFinished();
        ++counts.kills;

        const QByteArray now = fileBytes(target_);
        QStringList beside = entriesOf(QFileInfo(target_).path());
        beside.removeOne("bron");
        beside.removeOne("klas.zervik");
        counts.leftovers += int(beside.size());
        EXPECT_LE(beside.size(), 1) << beside.join(", ").toStdString();
        for (const QString& name : beside)
            EXPECT_TRUE(name.startsWith(".klas.zervik.zervikon-tmp-")) << name.toStdString();
        if (now == new_)
            ++counts.afterRename;
        else if (now != old_)
            ++counts.torn;
        else if (beside.isEmpty())
            ++counts.beforeAName;
        else
            ++counts.beforeRename;
        EXPECT_TRUE(now == old_ || now == new_) << "a torn file of " << now.size() << " bytes";
        if (now == old_ && beside.isEmpty())
            return; // nothing for the next save to put right

        files::writeAtomically(target_, old_);
        QStringList afterSave = entriesOf(QFileInfo(target_).path());
        afterSave.removeOne("bron");
        counts.afterNextSave += int(afterSave.size()) - 1;
        EXPECT_EQ(afterSave, QStringList{"klas.zervik"});
    }

private:
    void start(QProcess& run, bool named, bool stopBeforeRename)
    {
        run.setStandardInputFile(QProcess::nullDevice());
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(),
                  killedSaveArguments({source_, target_, named, stopBeforeRename}));
        EXPECT_TRUE(run.waitForStarted());
    }

    // Reads the run's output until `line`; `said` holds what it has said so far.
    static bool awaitLine(QProcess& run, QByteArray& said, const QByteArray& line)
    {
        while (!said.contains(line + '\n') && run.waitForReadyRead(60000))
            said += run.readAllStandardOutput();
        const bool found = said.contains(line + '\n');
        EXPECT_TRUE(found) << "no \"" << line.constData() << "\" from the save: " << said.constData();
        return found;
    }

    QString target_;
    QString source_;
    QByteArray old_;
    QByteArray new_;
};

} // namespace

TEST(KilledSave, TheClassProjectIsTheOldOrTheNewFileAndTheNextSaveRemovesWhatTheKillLeft)
{
    QTemporaryDir dir;
    MarkingDocument made;
    made.project = unassignedClassProject(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    // As the file comes back from a read, which fills in what a new project leaves out.
    MarkingDocument document = MarkingDocument::fromData(made.fileContents());
    document.project.className = QStringLiteral("4B");
    const QByteArray oldBytes = document.fileContents();
    document.project.className = QStringLiteral("4B (bewaard)");
    const QByteArray newBytes = document.fileContents();
    // Both open: a file equal to one of them opens too.
    EXPECT_EQ(MarkingDocument::fromData(oldBytes).project.className, QStringLiteral("4B"));
    EXPECT_EQ(MarkingDocument::fromData(newBytes).project.className, QStringLiteral("4B (bewaard)"));

    KilledSaves saves(dir.path(), oldBytes, newBytes);
    std::chrono::microseconds save = saves.timedSave();
    ASSERT_GT(save.count(), 0);
    const int wanted = qEnvironmentVariableIntValue("ZERVIKON_KILLED_SAVES") > 0
                           ? qEnvironmentVariableIntValue("ZERVIKON_KILLED_SAVES")
                           : 16;
    // Moments spread evenly over the save and a fifth as long again after it.
    const auto moment = [&] {
        return std::chrono::microseconds(QRandomGenerator::global()->bounded(qint64(save.count() * 5 / 4)));
    };
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
        Counts counts;
        const int kills = named ? std::max(wanted / 3, 1) : wanted;
        // Until kills have landed before the rename and after it at least once each.
        while (!::testing::Test::HasFailure() && counts.kills < 10 * kills
               && (counts.kills < kills || counts.beforeAName + counts.beforeRename == 0 || counts.afterRename == 0)) {
            saves.kill(named, moment(), counts);
            // Saves slow down as the disk fills its caches: the moments follow.
            if (counts.kills % 20 == 0)
                save = std::max(save, saves.timedSave());
        }
        // Between the name and the rename the save stops to be killed there.
        saves.kill(named, std::nullopt, counts);
        counts.print(named ? "named temporary file" : "unnamed temporary file", save);
        EXPECT_GT(counts.beforeRename, 0);
        EXPECT_GT(counts.afterRename, 0);
        if (!named)
            EXPECT_GT(counts.beforeAName, 0);
        EXPECT_EQ(counts.torn, 0);
        EXPECT_EQ(counts.afterNextSave, 0);
    }
}

} // namespace killed_save_test
