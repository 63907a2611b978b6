#include "Zervikon/Lists/LocalAssessmentLists.h"
#include "tests/support/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zv;
using namespace std::chrono_literals;

namespace LocalAssessmentListsTest {

using Kind = ManualAssessmentEntryKind;
using Error = LocalAssessmentLists::StorageError;

SavedAssessmentList classList(const QString& name, QStringList pupils = {QStringLiteral("Anouk de Vries")})
{
    SavedAssessmentList l{QUuid::createUuid(), Kind::students, name, QStringLiteral("4b"), {}};
    for (const QString& p : pupils)
        l.entries.append({p, std::nullopt, std::nullopt});
    return l;
}

SavedAssessmentList questionList(const QString& name, QList<SavedAssessmentList::Entry> entries)
{
    return {QUuid::createUuid(), Kind::questions, name, {}, std::move(entries)};
}

std::optional<Error::Case> storeFailure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.kind();
    }
    return std::nullopt;
}

QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

ino_t inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

unsigned mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

struct Library {
    QTemporaryDir dir;
    LocalAssessmentLists store{dir.path() + QStringLiteral("/a/Beoordelingslijsten"), 100ms};
};

} // namespace LocalAssessmentListsTest

using namespace LocalAssessmentListsTest;

TEST(LocalAssessmentLists, StoreReplaceRenameRemove)
{
    Library lib;
    const QString folder = lib.dir.path() + QStringLiteral("/a/Beoordelingslijsten");
    EXPECT_TRUE(lib.store.load(Kind::students).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(lib.dir.path() + QStringLiteral("/a")));

    SavedAssessmentList a = classList(QStringLiteral("  Klas 4b "));
    lib.store.store(a);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(lib.dir.path() + QStringLiteral("/a")), 0700u);
    a.name = QStringLiteral("Klas 4b");
    EXPECT_EQ(lib.store.load(Kind::students), QList<SavedAssessmentList>{a});
    EXPECT_TRUE(lib.store.load(Kind::questions).isEmpty());

    // The stored form: canonical upper-case ids, class entries without maximum and category.
    const QJsonArray stored = QJsonDocument::fromJson(bytes(lib.store.libraryPath(Kind::students))).array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]["id"].toString(), a.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(stored[0]["kind"].toObject().keys(), QStringList{"students"});
    EXPECT_EQ(stored[0]["entries"][0].toObject().keys(), QStringList{"value"});

    const SavedAssessmentList b = classList(QStringLiteral("Klas 4c")), c = classList(QStringLiteral("Klas 4d"));
    lib.store.store(b);
    lib.store.store(c);
    SavedAssessmentList b2 = b;
    b2.entries.append({QStringLiteral("Bram"), std::nullopt, std::nullopt});
    lib.store.store(b2);
    EXPECT_EQ(lib.store.load(Kind::students), (QList<SavedAssessmentList>{a, b2, c}));

    // Renaming to the same name or an unknown id writes nothing (an atomic write makes a new file).
    const ino_t before = inode(lib.store.libraryPath(Kind::students));
    lib.store.rename(a.id, Kind::students, QStringLiteral(" Klas 4b "));
    lib.store.rename(QUuid::createUuid(), Kind::students, QStringLiteral("X"));
    lib.store.remove(QUuid::createUuid(), Kind::students);
    EXPECT_EQ(inode(lib.store.libraryPath(Kind::students)), before);

    lib.store.rename(b.id, Kind::students, QStringLiteral(" Klas 4e\n"));
    lib.store.remove(a.id, Kind::students);
    b2.name = QStringLiteral("Klas 4e");
    EXPECT_EQ(lib.store.load(Kind::students), (QList<SavedAssessmentList>{b2, c}));

    const auto q = questionList(QStringLiteral("Toets"), {{"1", 0, std::nullopt}, {"2a", 3, QStringLiteral("T1")}});
    lib.store.store(q);
    EXPECT_EQ(lib.store.load(Kind::questions), QList<SavedAssessmentList>{q});
}

TEST(LocalAssessmentLists, RefusedLists)
{
    Library lib;
    struct Case {
        const char* name;
        SavedAssessmentList list;
    };
    const Case cases[] = {
        {"blank name", classList(QStringLiteral("   "))},
        {"no entries", classList(QStringLiteral("Klas"), {})},
        {"pupil without a letter", classList(QStringLiteral("Klas"), {QStringLiteral("Anouk"), QStringLiteral("12-3")})},
        {"question without maximum", questionList(QStringLiteral("T"), {{"1", std::nullopt, std::nullopt}})},
        {"negative maximum", questionList(QStringLiteral("T"), {{"1", -1, std::nullopt}})},
        {"blank label", questionList(QStringLiteral("T"), {{" ", 1, std::nullopt}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storeFailure([&] { lib.store.store(c.list); }), Error::Case::invalidList) << c.name;
    EXPECT_EQ(storeFailure([&] { lib.store.rename(QUuid::createUuid(), Kind::students, QStringLiteral(" ")); }),
              Error::Case::emptyName);
    EXPECT_FALSE(QFileInfo::exists(lib.dir.path() + QStringLiteral("/a")));
    EXPECT_EQ(storeFailure([&] { lib.store.store(classList(QStringLiteral("Klas"), {QStringLiteral("12 b")})); }), std::nullopt);

    // Renaming or removing with no data file makes the folder but no data file.
    Library empty;
    empty.store.rename(QUuid::createUuid(), Kind::questions, QStringLiteral("X"));
    empty.store.remove(QUuid::createUuid(), Kind::questions);
    EXPECT_TRUE(QFileInfo(empty.dir.path() + QStringLiteral("/a/Beoordelingslijsten")).isDir());
    EXPECT_FALSE(QFileInfo::exists(empty.store.libraryPath(Kind::questions)));
}

TEST(LocalAssessmentLists, UnreadableFilesAreReportedAndKept)
{
    const QByteArray otherKind =
        R"([{"id":"9D1E0F52-8C1B-4C55-9A43-2B1F0F6F7A01","kind":{"questions":{}},"name":"T","designation":"","entries":[]}])";
    const QByteArray twice =
        R"([{"id":"9D1E0F52-8C1B-4C55-9A43-2B1F0F6F7A01","kind":{"students":{}},"name":"A","designation":"","entries":[]},)"
        R"({"id":"9D1E0F52-8C1B-4C55-9A43-2B1F0F6F7A01","kind":{"students":{}},"name":"B","designation":"","entries":[]}])";
    const QByteArray missingMember =
        R"([{"id":"9D1E0F52-8C1B-4C55-9A43-2B1F0F6F7A01","kind":{"students":{}},"name":"A","entries":[]}])";
    const QByteArray fraction =
        R"([{"id":"9D1E0F52-8C1B-4C55-9A43-2B1F0F6F7A01","kind":{"students":{}},"name":"A","designation":"","entries":[{"value":"x","maximum":1.5}]}])";
    for (const QByteArray& content : {QByteArray("{not json"), QByteArray("{}"), otherKind, twice, missingMember, fraction}) {
        Library lib;
        const QString path = lib.store.libraryPath(Kind::students);
        write(path, content);
        EXPECT_EQ(storeFailure([&] { lib.store.load(Kind::students); }), Error::Case::unreadableLibrary) << content.data();
        EXPECT_EQ(storeFailure([&] { lib.store.store(classList(QStringLiteral("Klas"))); }), Error::Case::unreadableLibrary);
        EXPECT_EQ(storeFailure([&] { lib.store.rename(QUuid::createUuid(), Kind::students, QStringLiteral("X")); }),
                  Error::Case::unreadableLibrary);
        EXPECT_EQ(storeFailure([&] { lib.store.remove(QUuid::createUuid(), Kind::students); }), Error::Case::unreadableLibrary);
        EXPECT_EQ(bytes(path), content);
        EXPECT_EQ(storeFailure([&] { lib.store.store(questionList("T", {{"1", 1, std::nullopt}})); }), std::nullopt);
    }
    Library lib;
    write(lib.store.libraryPath(Kind::students), "[]");
    EXPECT_TRUE(lib.store.load(Kind::students).isEmpty());
    // Unknown members are ignored, absent optional members read as absent.
    write(lib.store.libraryPath(Kind::questions),
          R"([{"x":1,"id":"9d1e0f52-8c1b-4c55-9a43-2b1f0f6f7a01","kind":{"questions":{}},"name":"T","designation":"d","entries":[{"value":"1","maximum":2,"extra":true},{"value":"2"}]}])");
    const auto lists = lib.store.load(Kind::questions);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].entries, (QList<SavedAssessmentList::Entry>{{"1", 2, std::nullopt}, {"2", std::nullopt, std::nullopt}}));
}

TEST(LocalAssessmentLists, ABusyLibraryIsReportedAfterABoundedWait)
{
    Library lib;
    lib.store.store(classList(QStringLiteral("Klas")));
    const QByteArray before = bytes(lib.store.libraryPath(Kind::students));
    QLockFile held(lib.store.lockPath(Kind::students));
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_EQ(storeFailure([&] { lib.store.store(classList(QStringLiteral("Klas 2"))); }), Error::Case::libraryBusy);
    EXPECT_EQ(storeFailure([&] { lib.store.remove(QUuid::createUuid(), Kind::students); }), Error::Case::libraryBusy);
    EXPECT_EQ(lib.store.load(Kind::students).size(), 1); // readers take no lock
    EXPECT_EQ(bytes(lib.store.libraryPath(Kind::students)), before);
    held.unlock();
    lib.store.store(classList(QStringLiteral("Klas 2")));
    EXPECT_EQ(lib.store.load(Kind::students).size(), 2);
    EXPECT_FALSE(Error(Error::Case::libraryBusy).description().isEmpty());
}

// A list that cannot be stored says why: a file where the folder should be, a folder where the list
// file should go, a read-only disk, a full one. What was stored stays as it was.
TEST(LocalAssessmentLists, AListThatCannotBeStoredSaysWhy)
{
    const auto described = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.description();
        }
        return QString();
    };
    {
        Library lib;
        write(lib.dir.path() + "/a", "geen map");
        EXPECT_TRUE(described([&] { lib.store.store(classList("Klas")); })
                        .startsWith("De opgeslagen lijsten konden niet worden bewaard, omdat “" +
                                    QDir::toNativeSeparators(lib.dir.path() + "/a") +
                                    "” een bestand is en geen map. (Systeemmelding: "));
        EXPECT_EQ(bytes(lib.dir.path() + "/a"), "geen map");
    }
    {
        Library lib;
        ASSERT_TRUE(QDir().mkpath(lib.store.libraryPath(Kind::students)));
        const QString said = described([&] { lib.store.store(classList("Klas")); });
        EXPECT_TRUE(said.startsWith("De opgeslagen lijsten konden niet worden bewaard, omdat er een map staat op de plek "
                                    "van “leerlingen.json”. (Systeemmelding: "))
            << said.toStdString();
    }
    zv::test::ScratchMount disk(zv::test::ScratchMount::Kind::tmpfs, 1 << 20);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    LocalAssessmentLists store(disk.path() + "/Beoordelingslijsten", 100ms);
    store.store(classList("Klas"));
    const QByteArray stored = bytes(store.libraryPath(Kind::students));
    // No room for the list, and then none for the lock file either.
    disk.fill(16 * 1024);
    EXPECT_EQ(described([&] { store.store(classList("Klas 2", QStringList(2000, QStringLiteral("Anouk de Vries")))); })
                  .toStdString(),
              "Er is niet genoeg ruimte op de schijf om de opgeslagen lijsten te bewaren.");
    disk.fill();
    EXPECT_EQ(described([&] { store.store(classList("Klas 2")); }).toStdString(),
              "Er is niet genoeg ruimte op de schijf om de opgeslagen lijsten te bewaren.");
    ASSERT_TRUE(disk.makeReadOnly());
    EXPECT_TRUE(described([&] { store.store(classList("Klas 3")); })
                    .startsWith("De opgeslagen lijsten konden niet worden bewaard, omdat Zervikon niet mag schrijven in "
                                "de map “" +
                                QDir::toNativeSeparators(disk.path() + "/Beoordelingslijsten") + "”. (Systeemmelding: "))
        << described([&] { store.store(classList("Klas 3")); }).toStdString();
    EXPECT_EQ(bytes(store.libraryPath(Kind::students)), stored);
}
