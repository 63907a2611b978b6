/*
 * Reads and changes the grade page by running script text in the session's web view and turning
 * the JSON replies into records. Each page operation picks a body and its arguments, `call` checks
 * the session and puts the shared preamble in front, and a decoder turns the reply into the result
 * of the returned future. Failures travel through that future as exceptions. A write only starts
 * the page's own saving: it marks the row `pending`, and the later read-back polls that same mark,
 * so the read-back has to follow the write for the same entry and context.
 */
#include "Zervikon/SchoolService/SomtodayDOMAdapter.h"

#include "Zervikon/Online/SomtodayTransferError.h"
#include "Zervikon/SchoolService/SomtodayBrowserSession.h"
#include "Zervikon/SchoolService/SomtodayFutures_p.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zv {

namespace {

using namespace somtoday;

SomtodayTransferError unknownPage() { return SomtodayTransferError(SomtodayTransferError::Case::unknownPage); }

// An array, a bare value such as `true`, and malformed text are all refused here, so the decoders
// can look up keys straight away.
QJsonObject parseReply(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw unknownPage();
    return document.object();
}

// `call` joins this text and a body into one script, so its `const` names are in scope there and a
// body must not declare them again. The bodies use `return` and `await` at top level, so the whole
// has to run as the body of an async function. Lookups demand exactly one match: two rows with one
// student id throw instead of the first being taken. `zvContextMatches` wants a string under every
// key, so an attribute absent from the page makes the match fail even if the expected value is
// absent too.
const QString preambleText = QStringLiteral(R"JS(
if (window.top !== window) throw new Error("wrong-frame");
const zvRoots = Array.from(document.querySelectorAll("main[data-zervikon-somtoday-fixture]"))
  .filter((e) => e.getAttribute("data-zervikon-somtoday-fixture") === "v1");
if (zvRoots.length !== 1) throw new Error("unknown-page");
const zvRoot = zvRoots[0];
const zvContextKeys = [["schoolID", "schoolId"], ["schoolName", "schoolName"], ["teacherID", "teacherId"],
  ["teacherName", "teacherName"], ["schoolYear", "schoolYear"], ["groupID", "groupId"], ["groupName", "groupName"],
  ["subjectID", "subjectId"], ["subjectName", "subjectName"], ["dossierID", "dossierId"],
  ["dossierName", "dossierName"], ["periodID", "periodId"], ["testID", "testId"], ["testName", "testName"],
  ["attempt", "attempt"]];
const zvReadContext = () => {
  const context = { adapterVersion: "synthetic-v1" };
  for (const [key, data] of zvContextKeys) context[key] = zvRoot.dataset[data];
  return context;
};
const zvContextMatches = (expected) => {
  const current = zvReadContext();
  return expected !== null && typeof expected === "object" &&
    Object.keys(current).every((key) => typeof current[key] === "string" && current[key] === expected[key]);
};
const zvReadRows = () => {
  const rows = Array.from(zvRoot.querySelectorAll("tbody tr[data-student-id]"));
  if (rows.length > 500) throw new Error("too-many-rows");
  return rows;
};
const zvFieldOf = (row) => {
  const testID = zvReadContext().testID;
  const fields = Array.from(row.querySelectorAll("input[data-grade-test]")).filter((f) => f.dataset.gradeTest === testID);
  if (fields.length !== 1) throw new Error("ambiguous-field");
  return fields[0];
};
const zvRowOf = (studentID) => {
  const rows = zvReadRows().filter((r) => r.dataset.studentId === studentID);
  if (rows.length !== 1) throw new Error("ambiguous-student");
  return rows[0];
};
const zvNameOf = (row) => {
  const element = row.querySelector("[data-student-name]");
  return element ? element.textContent : "";
};
)JS");

// Only the input whose `data-grade-test` equals the page's test id is read, and a row without
// exactly one such input fails the whole snapshot. `complete` needs both page marks to agree with
// what was found: `allRows` true and `totalRows` 28 with 27 rows present gives false.
const QString snapshotText = QStringLiteral(R"JS(
const frozen = zvRoot.dataset.frozen === "true";
const rows = zvReadRows().map((row) => {
  const field = zvFieldOf(row);
  return { studentID: row.dataset.studentId, name: zvNameOf(row), currentValue: field.value,
           writable: !field.disabled && !field.readOnly && !frozen };
});
const complete = zvRoot.dataset.allRows === "true" && Number(zvRoot.dataset.totalRows) === rows.length;
return { context: zvReadContext(), complete: complete, rows: rows };
)JS");

// Everything is compared again with what the plan recorded before anything changes, and no `await`
// lies between these checks and the setter, so no other page task can slip in. Names are trimmed
// and NFC-normalised, so a composed and a decomposed "é" are equal; the old value must match
// exactly. The pattern admits 1,0 to 9,9 and 10,0, but not 0,9 or 10,5. `pending` is set first so
// that a `saved` mark left by an earlier write can't be taken for this one. The prototype's setter
// bypasses a `value` property placed on the element itself, and the events then tell the page's
// listeners.
const QString writeText = QStringLiteral(R"JS(
if (!zvContextMatches(expectedContext)) throw new Error("changed-context");
const row = zvRowOf(studentID);
const field = zvFieldOf(row);
const comparable = (text) => text.trim().normalize("NFC");
if (comparable(zvNameOf(row)) !== comparable(targetName) || field.value !== expectedValue || field.disabled ||
    field.readOnly || zvRoot.dataset.frozen === "true" || !/^(?:[1-9],[0-9]|10,0)$/.test(grade))
  throw new Error("changed-target");
row.dataset.saveState = "pending";
const descriptor = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value");
if (!descriptor || !descriptor.set) throw new Error("unknown-input");
descriptor.set.call(field, grade);
field.dispatchEvent(new Event("input", { bubbles: true }));
field.dispatchEvent(new Event("change", { bubbles: true }));
field.blur();
return { started: true };
)JS");

// Polls the row's mark every 50 ms for up to 5 seconds, rechecking the context each round, then
// fetches the stored value past the cache. The mark and the stored value must agree: `saved` with
// the new grade and a positive version is `confirmed`, `failed` with the old value is `notSaved`.
// Any other mix is `unknown`; for instance, `saved` for 7,0 while the fetch returns 6,5. A timeout
// is also `unknown`, because the save may still complete later.
const QString readBackText = QStringLiteral(R"JS(
const deadline = performance.now() + 5000;
let observed = "pending";
while (performance.now() < deadline) {
  if (!zvContextMatches(expectedContext)) return { status: "unknown" };
  const state = zvRowOf(studentID).dataset.saveState;
  if (state === "saved" || state === "failed") { observed = state; break; }
  await new Promise((resolve) => setTimeout(resolve, 50));
}
if (observed !== "saved" && observed !== "failed") return { status: "unknown" };
const response = await fetch("/synthetic/read?studentID=" + encodeURIComponent(studentID),
                             { cache: "no-store", credentials: "same-origin" });
if (!response.ok) return { status: "unknown" };
const reply = JSON.parse(await response.text());
if (reply === null || typeof reply !== "object" || reply.studentID !== studentID || typeof reply.value !== "string" ||
    !Number.isInteger(reply.version) || Math.abs(reply.version) > Number.MAX_SAFE_INTEGER)
  return { status: "unknown" };
if (observed === "saved" && reply.value === grade && reply.version > 0) return { status: "confirmed", value: reply.value };
if (observed === "failed" && reply.value === expectedValue) return { status: "notSaved" };
return { status: "unknown" };
)JS");

} // namespace

SomtodayWKDOMAdapter::SomtodayWKDOMAdapter(std::shared_ptr<SomtodayBrowserSession> session, QObject* parent)
    : QObject(parent), session_(std::move(session))
{
}

QString SomtodayWKDOMAdapter::preamble() { return preambleText; }
QString SomtodayWKDOMAdapter::snapshotBody() { return snapshotText; }
QString SomtodayWKDOMAdapter::writeBody() { return writeText; }
QString SomtodayWKDOMAdapter::readBackBody() { return readBackText; }

// The script's own error text, such as "changed-target", is dropped on the way: callers see
// `unknownPage` for a refused session, a failed script and an oversized reply alike.
QFuture<QByteArray> SomtodayWKDOMAdapter::call(const QString& body, const QJsonObject& arguments)
{
    SomtodayBrowserSession* session = session_.get();
    // The null test has to come first, since the other conditions dereference the session. The URL
    // is checked on each call because the view may have navigated since the last one.
    if (!session || !session->configuration().isSyntheticFixture || session->isClosed() || !session->hasWebView()
        || session->isLoading() || session->currentUrl().isEmpty()
        || !session->configuration().allowsAdapter(session->currentUrl(), true))
        return failed<QByteArray>(unknownPage());
    auto promise = startedPromise<QByteArray>();
    QFuture<QByteArray> result = promise->future();
    // The handler shares ownership of the promise, which keeps it alive after this function has
    // returned.
    whenFinished(session->runScript(preambleText + body, arguments, maxReplyBytes), this,
                 [promise](std::optional<QByteArray> json, std::exception_ptr) {
                     // The limit is checked here as well as being passed to the session. A reply
                     // of exactly `maxReplyBytes` still passes.
                     if (!json || json->size() > maxReplyBytes)
                         reject(*promise, std::make_exception_ptr(unknownPage()));
                     else
                         fulfil(*promise, std::move(*json));
                 });
    return result;
}

// One unusable row rejects the whole snapshot, so a caller never gets a list with rows silently
// left out.
SomtodaySnapshot SomtodayWKDOMAdapter::decodeSnapshot(const QByteArray& json)
{
    const QJsonObject reply = parseReply(json);
    try {
        const QJsonValue context = reply.value(QStringLiteral("context"));
        const QJsonValue rows = reply.value(QStringLiteral("rows"));
        const QJsonValue complete = reply.value(QStringLiteral("complete"));
        if (!context.isObject() || !rows.isArray() || !complete.isBool())
            throw unknownPage();
        SomtodaySnapshot snapshot;
        snapshot.context = SomtodayContext::fromJson(context.toObject(), "context");
        for (const QJsonValue& row : rows.toArray()) {
            if (!row.isObject())
                throw unknownPage();
            snapshot.rows.append(SomtodayTargetRow::fromJson(row.toObject(), "rows"));
        }
        snapshot.complete = complete.toBool();
        return snapshot;
    } catch (const std::exception&) {
        // Standard exceptions from the record conversions are replaced too, so callers have one
        // error to handle, whichever field failed.
        throw unknownPage();
    }
}

// A missing `started` is not a bool and throws, while an explicit false is returned and left to
// `writeConfirmed` to turn into a failure.
bool SomtodayWKDOMAdapter::decodeWriteStarted(const QByteArray& json)
{
    const QJsonValue started = parseReply(json).value(QStringLiteral("started"));
    if (!started.isBool())
        throw unknownPage();
    return started.toBool();
}

// Leans towards `unknown`: a well-formed reply with an unrecognised status word ends there instead
// of throwing.
SomtodayReadBack SomtodayWKDOMAdapter::decodeReadBack(const QByteArray& json)
{
    const QJsonObject reply = parseReply(json);
    const QJsonValue status = reply.value(QStringLiteral("status"));
    const QJsonValue value = reply.value(QStringLiteral("value"));
    // `value` may be absent, as in the `notSaved` and `unknown` replies, but a JSON null is not
    // the same as absent and is refused.
    if (!status.isString() || !(value.isUndefined() || value.isString()))
        throw unknownPage();
    if (status.toString() == QLatin1String("notSaved"))
        return SomtodayReadBack::confirmedNotSaved();
    // A confirmation also needs a value that parses as a grade; without one the code falls through
    // to `unknown`.
    if (status.toString() == QLatin1String("confirmed") && value.isString())
        if (const auto grade = SomtodayGrade::parse(value.toString()))
            return SomtodayReadBack::confirmed(*grade);
    return SomtodayReadBack::unknown();
}

QFuture<SomtodaySnapshot> SomtodayWKDOMAdapter::snapshot()
{
    auto promise = startedPromise<SomtodaySnapshot>();
    QFuture<SomtodaySnapshot> result = promise->future();
    // The handler rethrows the call's error inside its own `try`, so that error and a decoding
    // error both end in the one `reject` and neither escapes from the handler.
    whenFinished(call(snapshotText, {}), this, [promise](std::optional<QByteArray> json, std::exception_ptr error) {
        try {
            if (!json)
                std::rethrow_exception(error);
            fulfil(*promise, decodeSnapshot(*json));
        } catch (...) {
            reject(*promise, std::current_exception());
        }
    });
    return result;
}

// Success means the script reached its end, not that the grade was saved. A failure doesn't prove
// that the field was left alone either, since the reply can be lost after the script has run.
QFuture<void> SomtodayWKDOMAdapter::writeConfirmed(const SomtodayPlan::Entry& entry, const SomtodayContext& context)
{
    // The script compares or uses all four values, so an entry lacking one is turned away before
    // the page is touched.
    if (!entry.targetStudentID || !entry.newGrade || !entry.expectedValue || !entry.targetName)
        return failed<void>(SomtodayTransferError(SomtodayTransferError::Case::invalidSelection));
    // These keys are the variable names the script text uses, so renaming one means changing both.
    // The context's JSON must hold the same keys and strings that `zvReadContext` builds, because
    // they are compared with `===`.
    const QJsonObject arguments{{QStringLiteral("studentID"), *entry.targetStudentID},
                                {QStringLiteral("targetName"), *entry.targetName},
                                {QStringLiteral("expectedValue"), *entry.expectedValue},
                                {QStringLiteral("grade"), entry.newGrade->text()},
                                {QStringLiteral("expectedContext"), context.toJson()}};
    auto promise = startedPromise<void>();
    QFuture<void> result = promise->future();
    whenFinished(call(writeText, arguments), this, [promise](std::optional<QByteArray> json, std::exception_ptr error) {
        try {
            if (!json)
                std::rethrow_exception(error);
            if (!decodeWriteStarted(*json))
                throw unknownPage();
            fulfil(*promise);
        } catch (...) {
            reject(*promise, std::current_exception());
        }
    });
    return result;
}

// An entry without a student or a grade gives a finished `unknown` without running a script. A
// script that throws, for example on an ambiguous row, makes the future fail instead, so callers
// must handle both.
QFuture<SomtodayReadBack> SomtodayWKDOMAdapter::awaitSaveAndReadBack(const SomtodayPlan::Entry& entry,
                                                                    const SomtodayContext& context)
{
    if (!entry.targetStudentID || !entry.newGrade)
        return QtFuture::makeReadyFuture(SomtodayReadBack::unknown());
    // No `targetName` is passed: the read-back finds its row by student id and context alone.
    const QJsonObject arguments{{QStringLiteral("studentID"), *entry.targetStudentID},
                                {QStringLiteral("expectedValue"), entry.expectedValue.value_or(QString())},
                                {QStringLiteral("grade"), entry.newGrade->text()},
                                {QStringLiteral("expectedContext"), context.toJson()}};
    auto promise = startedPromise<SomtodayReadBack>();
    QFuture<SomtodayReadBack> result = promise->future();
    whenFinished(call(readBackText, arguments), this, [promise](std::optional<QByteArray> json, std::exception_ptr error) {
        try {
            if (!json)
                std::rethrow_exception(error);
            fulfil(*promise, decodeReadBack(*json));
        } catch (...) {
            reject(*promise, std::current_exception());
        }
    });
    return result;
}

QFuture<void> SomtodayWKDOMAdapter::close()
{
    // Without a session there is nothing to close, and the caller gets a future that has already
    // finished.
    return session_ ? session_->close() : QtFuture::makeReadyFuture();
}

} // namespace zv
