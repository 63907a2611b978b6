/*
 * Replaces the grade page, the access gate and the browser session with versions that a test
 * steers through public fields, and serves a synthetic grade page over HTTP. The in-memory page
 * and the server start from the same context, so a plan made for one matches the other until a
 * test overrides something. Successful answers of the in-memory page come on a later turn of the
 * event loop, while failures are futures that are ready at once. The server keeps its state in the
 * pupil list: a save request changes it, and a read request or a new page shows the result.
 */
#include "tests/support/SomtodayFixtures.h"

#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "Zervikon/Online/SomtodayTransferError.h"
#include "tests/support/OnlineFixtures.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPromise>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace zv::test {

namespace {

// Both the verified account and the grant use this identifier, so the two agree.
const QString fixtureTeacher = QStringLiteral("0123456789abcdef0123456789abcdef");

QFuture<void> readyVoid() { return QtFuture::makeReadyFuture(); }

SomtodayTransferError somtodayError(SomtodayTransferError::Case c) { return SomtodayTransferError(c); }

template<class T>
QFuture<T> answerLater(T value)
{
    // Answers on a later turn of the event loop, as a page would.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    QTimer::singleShot(0, QCoreApplication::instance(), [promise, value] {
        promise->addResult(value);
        promise->finish();
    });
    return future;
}

QString htmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

} // namespace

SomtodayContext somtodayContext()
{
    return SomtodayContext{QStringLiteral("synthetic-v1"), QStringLiteral("kzw-01"), QStringLiteral("Stedelijk Lyceum Zwolle"),
                           QStringLiteral("d-204"), QStringLiteral("M. de Vries"), QStringLiteral("2024/2025"),
                           QStringLiteral("g-4b"), QStringLiteral("4B"), QStringLiteral("vak-wi"),
                           QStringLiteral("Wiskunde B"), QStringLiteral("dos-1"), QStringLiteral("Toetsdossier 4B"),
                           QStringLiteral("P2"), QStringLiteral("t-11"), QStringLiteral("Hoofdstuk 5: Goniometrie"),
                           SomtodayContext::Attempt::original};
}

// The parse result is dereferenced unchecked: pass only text that parses as a grade, such as
// "7,5".
SomtodayGrade grade(const char* text) { return *SomtodayGrade::parse(QString::fromUtf8(text)); }

std::unique_ptr<SomtodayFeatureAccess> grantedAccess(bool refuse)
{
    // The maintenance state is shared by the whole process, so it is reset here to keep an earlier
    // test from affecting this one. A test that wants a maintenance state sets it after this call.
    OnlineMaintenanceState::shared().resetForTesting();
    return std::make_unique<SomtodayFeatureAccess>([] { return std::optional<QString>(fixtureTeacher); }, [refuse] {
        if (refuse)
            return QtFuture::makeExceptionalFuture<SomtodayAccessGrant>(
                std::make_exception_ptr(somtodayError(SomtodayTransferError::Case::accessUnavailable)));
        // The time is taken at each fetch, one second before the current time, not when the gate
        // is made.
        return answerLater(makeGrant(fixtureTeacher, secondsSince1970(QDateTime::currentDateTimeUtc()) - 1));
    });
}

PendingAccess pendingAccess()
{
    OnlineMaintenanceState::shared().resetForTesting();
    // One promise serves every fetch of this gate: releasing it answers the fetches already
    // waiting, and later ones get the same grant at once. The lambdas share its ownership, so
    // release stays callable after the gate is gone.
    auto promise = std::make_shared<QPromise<SomtodayAccessGrant>>();
    promise->start();
    PendingAccess pending;
    pending.access = std::make_unique<SomtodayFeatureAccess>([] { return std::optional<QString>(fixtureTeacher); },
                                                              [promise] { return promise->future(); });
    pending.release = [promise] {
        promise->addResult(makeGrant(fixtureTeacher, secondsSince1970(QDateTime::currentDateTimeUtc()) - 1));
        promise->finish();
    };
    return pending;
}

SomtodayTargetRow row(const QString& id, const QString& name, const QString& value, bool writable)
{
    return SomtodayTargetRow{id, name, value, writable};
}

SomtodayGradeSource source(const QString& name, const std::optional<QString>& target, const char* gradeText, bool confirmed)
{
    SomtodayGradeSource s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.targetStudentID = target;
    s.mappingConfirmed = confirmed;
    // A null text leaves the source without a grade. Unlike grade(), the parse result is stored as
    // it is and not dereferenced here.
    if (gradeText)
        s.grade = SomtodayGrade::parse(QString::fromUtf8(gradeText));
    return s;
}

QFuture<SomtodaySnapshot> FakeGradePage::snapshot()
{
    ++snapshots;
    // The count is raised first, so the hook sees 1 for the first snapshot. It runs before the
    // flags are tested and the rows are copied: what it changes, closing or failing included,
    // already holds for this snapshot.
    if (beforeSnapshot)
        beforeSnapshot(snapshots);
    if (closed || failSnapshots)
        return QtFuture::makeExceptionalFuture<SomtodaySnapshot>(
            std::make_exception_ptr(somtodayError(SomtodayTransferError::Case::unknownPage)));
    return answerLater(SomtodaySnapshot{context, rows, complete});
}

QFuture<void> FakeGradePage::writeConfirmed(const SomtodayPlan::Entry& entry, const SomtodayContext&)
{
    // The attempt is recorded even when it then fails, so the list tells what was asked and not
    // what was stored. The rows stay as they are here; they change in awaitSaveAndReadBack.
    writes.append(entry.targetStudentID.value_or(QString()));
    if (onWrite)
        onWrite(entry);
    if (closed || failWrites)
        return QtFuture::makeExceptionalFuture<void>(
            std::make_exception_ptr(somtodayError(SomtodayTransferError::Case::unknownPage)));
    return answerLater(true).then([](bool) {});
}

QFuture<SomtodayReadBack> FakeGradePage::awaitSaveAndReadBack(const SomtodayPlan::Entry& entry, const SomtodayContext&)
{
    const QString id = entry.targetStudentID.value_or(QString());
    // A pupil without an entry counts as stored. Only that mode updates the row, so a later
    // snapshot shows the new value; with otherGrade the answer is "1,0" while the row keeps its
    // old text. The unknown mode, and a stored entry without a new grade, both end as unknown.
    const ReadBack mode = readBacks.value(id, ReadBack::stored);
    if (mode == ReadBack::fails)
        return QtFuture::makeExceptionalFuture<SomtodayReadBack>(
            std::make_exception_ptr(somtodayError(SomtodayTransferError::Case::unknownPage)));
    SomtodayReadBack result = SomtodayReadBack::unknown();
    if (mode == ReadBack::stored && entry.newGrade) {
        for (SomtodayTargetRow& r : rows)
            if (r.studentID == id)
                r.currentValue = entry.newGrade->text();
        result = SomtodayReadBack::confirmed(*entry.newGrade);
    } else if (mode == ReadBack::notSaved) {
        result = SomtodayReadBack::confirmedNotSaved();
    } else if (mode == ReadBack::otherGrade) {
        result = SomtodayReadBack::confirmed(grade("1,0"));
    }
    return answerLater(result);
}

QFuture<void> FakeGradePage::close()
{
    closed = true;
    return readyVoid();
}

int FakeBrowserSession::alive = 0;

FakeBrowserSession::FakeBrowserSession(const SomtodayBrowserConfiguration& configuration, bool withView)
    : SomtodayBrowserSession(configuration), withView_(withView)
{
    // Constructor and destructor keep the count in balance, so a test can see whether a session it
    // dropped was really destroyed.
    ++alive;
}

FakeBrowserSession::~FakeBrowserSession() { --alive; }

void FakeBrowserSession::load(const QUrl& target)
{
    // Nothing is fetched: the address counts as current at once and the loading flag stays as the
    // test set it.
    loads.append(target);
    url = target;
}

QFuture<void> FakeBrowserSession::wipe()
{
    ++wipes;
    return readyVoid();
}

QFuture<QByteArray> FakeBrowserSession::runScript(const QString& body, const QJsonObject& arguments, qsizetype)
{
    ++scriptsRun;
    // Without a script set, the call still counts but its future fails. The reply limit is not
    // applied here.
    if (script)
        return script(body, arguments);
    return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(std::runtime_error("no script")));
}

SomtodayFixtureServer::SomtodayFixtureServer()
{
    // Port 0 lets the system choose a free port, so several servers can run side by side; origin()
    // reads the chosen one back.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, hence the loop. The socket is the
        // context of its own handler, which therefore ends with it.
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl SomtodayFixtureServer::origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
QUrl SomtodayFixtureServer::pageUrl() const { return QUrl(origin().toString() + QStringLiteral("/grades")); }

// The pointer leads into the pupil list and holds only until that list is changed.
SomtodayFixtureServer::Pupil* SomtodayFixtureServer::pupil(const QString& id)
{
    for (Pupil& p : pupils)
        if (p.id == id)
            return &p;
    return nullptr;
}

QString SomtodayFixtureServer::storedValue(const QString& id) const
{
    for (const Pupil& p : pupils)
        if (p.id == id)
            return p.value;
    return {};
}

QByteArray SomtodayFixtureServer::page() const
{
    const SomtodayContext c = somtodayContext();
    QList<std::pair<QString, QString>> attributes{
        {"data-school-id", c.schoolID},     {"data-school-name", c.schoolName},   {"data-teacher-id", c.teacherID},
        {"data-teacher-name", c.teacherName}, {"data-school-year", c.schoolYear}, {"data-group-id", c.groupID},
        {"data-group-name", c.groupName},   {"data-subject-id", c.subjectID},     {"data-subject-name", c.subjectName},
        {"data-dossier-id", c.dossierID},   {"data-dossier-name", c.dossierName}, {"data-period-id", c.periodID},
        {"data-test-id", testID},           {"data-test-name", c.testName},       {"data-attempt", QStringLiteral("original")},
    };
    // The claimed total can differ from the rows really present: 2 pupils, 3 generated rows and 1
    // extra claimed give 5 rows in the table and "6" in data-total-rows.
    const int rowCount = int(pupils.size()) + generatedRows;
    QString root = QStringLiteral("<main data-zervikon-somtoday-fixture=\"%1\"").arg(htmlEscaped(marker));
    for (const auto& [name, value] : attributes) {
        // An override replaces the value of an attribute in the list above, and the value "-"
        // leaves that attribute out altogether. Names outside the list have no effect.
        const QString v = contextOverrides.value(name, value);
        if (v == QLatin1String("-"))
            continue;
        root += QStringLiteral(" %1=\"%2\"").arg(name, htmlEscaped(v));
    }
    root += QStringLiteral(" data-all-rows=\"%1\" data-total-rows=\"%2\" data-frozen=\"%3\">")
                .arg(allRows ? "true" : "false")
                .arg(rowCount + extraRowsClaimed)
                .arg(frozen ? "true" : "false");
    QString rows;
    const auto field = [&](const QString& value, bool disabled) {
        QString input = QStringLiteral("<input data-grade-test=\"%1\" value=\"%2\"%3>")
                            .arg(htmlEscaped(testID), htmlEscaped(value), disabled ? QStringLiteral(" disabled") : QString());
        // Doubling puts two identical fields for the same test in one cell, in each row.
        if (doubledField)
            input += input;
        return input;
    };
    for (const Pupil& p : pupils)
        rows += QStringLiteral("<tr data-student-id=\"%1\"><td data-student-name>%2</td><td>%3</td></tr>\n")
                    .arg(htmlEscaped(p.id), htmlEscaped(p.name), field(p.value, p.disabled));
    // Generated rows have the identifiers g0, g1 and so on but no entry in the pupil list, so a
    // save for one gets a 404 unless a pupil bears that identifier.
    for (int i = 0; i < generatedRows; ++i)
        rows += QStringLiteral("<tr data-student-id=\"g%1\"><td data-student-name>Leerling %1</td><td>%2</td></tr>\n")
                    .arg(i)
                    .arg(field({}, false));
    // The row is marked 30 ms after the reply arrives, so a reader has to wait for the mark. A
    // "pending" reply sets no mark at all, which is how a save that never ends looks.
    const QString script = QStringLiteral(R"JS(
document.addEventListener("change", async (event) => {
  const field = event.target;
  if (!field.matches("input[data-grade-test]")) return;
  const row = field.closest("tr[data-student-id]");
  const reply = await (await fetch("/synthetic/save?studentID=" + encodeURIComponent(row.dataset.studentId) +
                                   "&value=" + encodeURIComponent(field.value), { method: "POST" })).json();
  setTimeout(() => { if (reply.state !== "pending") row.dataset.saveState = reply.state; }, 30);
});
)JS");
    const QString links = popupLinks ? QStringLiteral("<p><a id=\"own\" href=\"/grades\" target=\"_blank\">Hier</a> "
                                                      "<a id=\"away\" href=\"https://elders.example/\" target=\"_blank\">Elders</a></p>")
                                     : QString();
    const QString body = root + QStringLiteral("<h1>Cijfers invoeren</h1>") + links + QStringLiteral("<table><tbody>\n") + rows +
                         QStringLiteral("</tbody></table></main>\n");
    QString html = QStringLiteral("<!doctype html><html lang=\"nl\"><head><meta charset=\"utf-8\"><title>Cijfers</title>"
                                  "<style>body{font-family:sans-serif;margin:24px} td{padding:4px 12px}</style></head><body>") +
                   body;
    if (twoRoots)
        html += QStringLiteral("<main data-zervikon-somtoday-fixture=\"v1\"></main>");
    html += QStringLiteral("<script>") + script + QStringLiteral("</script></body></html>");
    return html.toUtf8();
}

void SomtodayFixtureServer::answer(QTcpSocket* socket)
{
    // Each connection gets one reply; bytes that arrive after it are ignored.
    if (socket->property("answered").toBool())
        return;
    // A request may arrive in pieces, so they are gathered on the socket until the blank line that
    // ends the headers. The method and a body play no part: the path and the query decide
    // everything.
    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    socket->setProperty("answered", true);
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(line.value(1)));
    const QUrlQuery query(target);
    const QString id = query.queryItemValue(QStringLiteral("studentID"), QUrl::FullyDecoded);
    int status = 200;
    QByteArray type = "application/json";
    QByteArray body;
    if (target.path() == QLatin1String("/grades")) {
        ++pageRequests;
        type = "text/html; charset=utf-8";
        body = page();
    } else if (target.path() == QLatin1String("/synthetic/save") && pupil(id)) {
        ++saves;
        Pupil& p = *pupil(id);
        // Full decoding turns the "7%2C5" that the page's script sends back into "7,5".
        const QString value = query.queryItemValue(QStringLiteral("value"), QUrl::FullyDecoded);
        QString state = QStringLiteral("saved");
        // The two read modes fall under default: their save is stored as usual and only the read
        // differs. A pupil starts at version 1, so the first normal save makes it 2, while a save
        // that is not stored leaves both value and version alone.
        switch (p.save) {
        case Save::fails: state = QStringLiteral("failed"); break;
        case Save::keepsOld: break;
        case Save::never: state = QStringLiteral("pending"); break;
        case Save::versionZero:
            p.value = value;
            p.version = 0;
            break;
        default:
            p.value = value;
            ++p.version;
        }
        body = QJsonDocument(QJsonObject{{QStringLiteral("state"), state}}).toJson(QJsonDocument::Compact);
    } else if (target.path() == QLatin1String("/synthetic/read") && pupil(id)) {
        ++reads;
        const Pupil& p = *pupil(id);
        if (p.save == Save::readMissing) {
            status = 404;
            body = "{}";
        } else if (p.save == Save::readNotJson) {
            type = "text/plain";
            body = "opgeslagen";
        } else {
            body = QJsonDocument(QJsonObject{{QStringLiteral("studentID"), p.id},
                                             {QStringLiteral("value"), p.value},
                                             {QStringLiteral("version"), p.version}})
                       .toJson(QJsonDocument::Compact);
        }
    } else {
        status = 404;
        type = "text/plain";
        body = "niet gevonden";
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") + "\r\n";
    head += "Content-Type: " + type + "\r\nCache-Control: no-store\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    // Closing waits until the reply written above has been sent; the disconnected signal then
    // deletes the socket.
    socket->disconnectFromHost();
}

} // namespace zv::test
