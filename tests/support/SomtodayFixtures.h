#pragma once
// Fixtures of the school-service features: a grade page context, a granted or refusing feature
// gate, an in-memory grade page behind the page adapter's interface, a browser session without a
// web view, and the synthetic fixture grade page on a loopback HTTP server.
#include "Zervikon/SchoolService/SomtodayBrowserSession.h"
#include "Zervikon/SchoolService/SomtodayDOMAdapter.h"

#include <QHash>
#include <QTcpServer>

#include <functional>
#include <memory>

namespace zv {
class SomtodayFeatureAccess;
}

namespace zv::test {

// The loopback port that the web engine of the widget tests resolves the school service's sign-in
// route to (set by the test program before the engine starts); 0 when none was set.
inline constexpr char schoolServicePortVariable[] = "ZERVIKON_TEST_SCHOOL_SERVICE_PORT";
inline quint16 schoolServicePort() { return quint16(qEnvironmentVariableIntValue(schoolServicePortVariable)); }

SomtodayContext somtodayContext();
SomtodayGrade grade(const char* text);
// A gate whose account is verified and whose every fetch returns a fresh grant; `refuse`: every
// fetch fails with accessUnavailable.
std::unique_ptr<SomtodayFeatureAccess> grantedAccess(bool refuse = false);
// A gate that answers only when `release` is called (the fetch stays pending until then).
struct PendingAccess {
    std::unique_ptr<SomtodayFeatureAccess> access;
    std::function<void()> release;
};
PendingAccess pendingAccess();

// The grade page in memory: rows that a write changes, and a read-back outcome per pupil.
class FakeGradePage final : public SomtodayDOMAdapter {
public:
    enum class ReadBack { stored, notSaved, unknown, otherGrade, fails };

    SomtodayContext context = somtodayContext();
    QList<SomtodayTargetRow> rows;
    bool complete = true;
    QHash<QString, ReadBack> readBacks;
    // Called before each snapshot answers (to change the page between rows).
    std::function<void(int snapshotCount)> beforeSnapshot;
    // Called when a write is asked for, before it answers.
    std::function<void(const SomtodayPlan::Entry&)> onWrite;
    bool failSnapshots = false;
    bool failWrites = false;
    bool closed = false;
    int snapshots = 0;
    QStringList writes;

    QFuture<SomtodaySnapshot> snapshot() override;
    QFuture<void> writeConfirmed(const SomtodayPlan::Entry& entry, const SomtodayContext& context) override;
    QFuture<SomtodayReadBack> awaitSaveAndReadBack(const SomtodayPlan::Entry& entry, const SomtodayContext& context) override;
    QFuture<void> close() override;
};

SomtodayTargetRow row(const QString& id, const QString& name, const QString& value = {}, bool writable = true);
SomtodayGradeSource source(const QString& name, const std::optional<QString>& target, const char* gradeText = "7,5",
                           bool confirmed = true);

// A session without a web view: navigations are decided as a web view would ask, scripts answer
// with what `script` returns.
class FakeBrowserSession final : public SomtodayBrowserSession {
public:
    explicit FakeBrowserSession(const SomtodayBrowserConfiguration& configuration, bool withView = true);
    ~FakeBrowserSession() override;

    QWidget* webView() const override { return isClosed() ? nullptr : view; }
    bool hasWebView() const override { return withView_ && !isClosed(); }
    // What webView() shows (the widget tests set one).
    QWidget* view = nullptr;
    bool isLoading() const override { return loading; }
    QUrl currentUrl() const override { return url; }
    QFuture<QByteArray> runScript(const QString& body, const QJsonObject& arguments, qsizetype maxReplyBytes) override;

    bool loading = false;
    QUrl url;
    QList<QUrl> loads;
    int wipes = 0;
    int scriptsRun = 0;
    std::function<QFuture<QByteArray>(const QString&, const QJsonObject&)> script;
    // Every session of this kind alive now.
    static int alive;

protected:
    void load(const QUrl& target) override;
    void tearDown() override {}
    QFuture<void> wipe() override;

private:
    bool withView_;
};

// The synthetic fixture grade page on 127.0.0.1: "/grades" is the page with its marker and rows;
// a change of a grade field saves through "/synthetic/save" and the page then marks the row
// "saved" or "failed"; "/synthetic/read" answers the stored value. Each pupil's save behaves as
// its mode says.
class SomtodayFixtureServer final : public QTcpServer {
public:
    enum class Save {
        normal,        // stored, "saved"
        fails,         // not stored, "failed"
        keepsOld,      // not stored, "saved"
        never,         // the page never ends its save
        versionZero,   // stored with version 0, "saved"
        readMissing,   // the read endpoint answers 404
        readNotJson,   // the read endpoint answers 200 with a body that is not JSON
    };
    struct Pupil {
        QString id;
        QString name;
        QString value;
        bool disabled = false;
        Save save = Save::normal;
        int version = 1;
    };

    SomtodayFixtureServer();
    QUrl pageUrl() const;
    QUrl origin() const;

    QList<Pupil> pupils;
    QString testID = QStringLiteral("t-11");
    // Extra attributes on the root, and what else the page's body holds.
    QString marker = QStringLiteral("v1");
    bool twoRoots = false;
    bool frozen = false;
    bool allRows = true;
    int extraRowsClaimed = 0;
    bool doubledField = false;
    // Two links that open a new window: one to this page, one to another site.
    bool popupLinks = false;
    // Extra pupil rows generated beyond `pupils` (for the 500-row limit).
    int generatedRows = 0;
    QHash<QString, QString> contextOverrides;

    QString storedValue(const QString& id) const;
    int pageRequests = 0;
    int saves = 0;
    int reads = 0;

    QByteArray page() const;

private:
    void answer(class QTcpSocket* socket);
    Pupil* pupil(const QString& id);
};

} // namespace zv::test
