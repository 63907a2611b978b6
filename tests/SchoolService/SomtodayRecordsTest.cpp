// The grade transfer records (grade text, context completeness, equality) and the transfer plan
// with its digest-bound confirmation.
#include "Zervikon/SchoolService/SomtodayPlan.h"

#include "Platform/Json/JsonReader.h"
#include "Zervikon/Online/SomtodayTransferError.h"
#include "tests/support/SomtodayFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace zv {
namespace {

using Readiness = SomtodayPlan::Entry::Readiness;
using test::grade;

// A grade is kept as a whole number of tenths, so "7,5" and "7.5" both become 75. Input may use a
// comma or a point, but text() writes a comma and one decimal.
TEST(SomtodayGrade, ParsingTable)
{
    // An empty optional marks a text that parse must refuse. "10,5" and "0,5" leave the range,
    // "07" has a leading zero, and "7," lacks its decimal. The Arabic-Indic and full-width digits
    // count as digits for QChar::isDigit, so those two cases hold parse to ASCII.
    const QList<std::pair<QString, std::optional<int>>> cases{
        {"7,5", 75}, {"7.5", 75}, {" 7,5 \n", 75}, {"1", 10}, {"9,9", 99}, {"10", 100}, {"10,0", 100}, {"10.0", 100},
        {"10,5", {}}, {"0,5", {}}, {"0", {}}, {"07", {}}, {"11", {}}, {"7,", {}}, {",5", {}}, {"7,55", {}},
        {"7,5,", {}}, {"", {}}, {QStringLiteral("\u0667,\u0665"), {}}, {QStringLiteral("\uFF17,5"), {}}, {"7 ,5", {}},
    };
    for (const auto& [text, tenths] : cases) {
        SCOPED_TRACE(text.toStdString());
        const auto parsed = SomtodayGrade::parse(text);
        // The assertion ends the test on a mismatch; going on could dereference an empty tenths
        // below.
        ASSERT_EQ(parsed.has_value(), tenths.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->tenths(), *tenths);
        }
    }
    EXPECT_EQ(grade("1").text(), "1,0");
    EXPECT_EQ(grade("8").text(), "8,0");
    EXPECT_EQ(grade("10").text(), "10,0");
    EXPECT_EQ(grade("7.5").text(), "7,5");
}

// Two kinds of refusal are kept apart: a whole number outside 10 to 100 is readable but no grade,
// while a fraction, a string or a missing key is malformed JSON.
TEST(SomtodayGrade, DecodingKeepsTheRange)
{
    const auto decode = [](const QJsonObject& o) { return SomtodayGrade::fromJson(o); };
    EXPECT_EQ(decode({{"tenths", 10}}).tenths(), 10);
    EXPECT_EQ(decode({{"tenths", 100}}).tenths(), 100);
    // 9 and 101 lie directly beyond the accepted bounds, so an off-by-one in either comparison
    // shows.
    for (int outside : {9, 101, -5}) {
        // EXPECT_THROW would check the type alone; catching by hand also gives access to the
        // error's case.
        try {
            decode({{"tenths", outside}});
            ADD_FAILURE() << outside << " decoded";
        } catch (const SomtodayTransferError& e) {
            EXPECT_EQ(e.errorCase(), SomtodayTransferError::Case::invalidSelection);
        }
    }
    // The field counts tenths, so 7.5 is refused rather than read as the grade 7,5 or rounded.
    EXPECT_THROW(decode({{"tenths", 7.5}}), json::DecodeError);
    EXPECT_THROW(decode({}), json::DecodeError);
    EXPECT_THROW(decode({{"tenths", "75"}}), json::DecodeError);
}

TEST(SomtodayContext, CompletenessTable)
{
    // Starts from a fresh complete fixture and applies one change, so a verdict can be traced to
    // that single field.
    const auto with = [](auto change) {
        SomtodayContext c = test::somtodayContext();
        change(c);
        return c;
    };
    // The longest accepted text; the incomplete table adds one letter to reach 201.
    const QString two00 = QString(200, QLatin1Char('a'));
    // 200 letters, each with a combining accent: 200 characters, 400 code units.
    QString accented;
    // A limit on QString::size() would see 400 and refuse this name, so a letter and its accent
    // must count as one.
    for (int i = 0; i < 200; ++i)
        accented += QStringLiteral("e\u0301");
    const QList<std::pair<const char*, SomtodayContext>> complete{
        {"the fixture", test::somtodayContext()},
        {"200 characters", with([&](SomtodayContext& c) { c.schoolName = two00; })},
        {"200 accented characters", with([&](SomtodayContext& c) { c.teacherName = accented; })},
        {"a single space", with([](SomtodayContext& c) { c.periodID = QStringLiteral(" "); })},
        {"a tab", with([](SomtodayContext& c) { c.groupName = QStringLiteral("4\tB"); })},
        {"a resit", with([](SomtodayContext& c) { c.attempt = SomtodayContext::Attempt::resit; })},
    };
    // The last three cases hold different line-breaking characters. They are refused inside a
    // text, whereas the tab above is allowed.
    const QList<std::pair<const char*, SomtodayContext>> incomplete{
        {"201 characters", with([&](SomtodayContext& c) { c.dossierName = two00 + 'b'; })},
        {"an empty test name", with([](SomtodayContext& c) { c.testName.clear(); })},
        {"an empty adapter version", with([](SomtodayContext& c) { c.adapterVersion.clear(); })},
        {"a line separator", with([](SomtodayContext& c) { c.subjectName = QStringLiteral("Wis\u2028kunde"); })},
        {"a carriage return", with([](SomtodayContext& c) { c.testID = QStringLiteral("t\r11"); })},
        {"a next-line character", with([](SomtodayContext& c) { c.schoolYear = QStringLiteral("2024\u00852025"); })},
    };
    for (const auto& [name, context] : complete)
        EXPECT_TRUE(context.isComplete()) << name;
    for (const auto& [name, context] : incomplete)
        EXPECT_FALSE(context.isComplete()) << name;
}

TEST(SomtodayRecords, JsonAndEquality)
{
    const SomtodayContext context = test::somtodayContext();
    EXPECT_EQ(SomtodayContext::fromJson(context.toJson()), context);
    QJsonObject resit = context.toJson();
    // The Dutch word for a resit is no stored value of the attempt; an unfamiliar word must fail
    // instead of falling back to a default.
    resit["attempt"] = "herkansing";
    EXPECT_THROW(SomtodayContext::fromJson(resit), json::DecodeError);
    QJsonObject missing = context.toJson();
    missing.remove("dossierID");
    EXPECT_THROW(SomtodayContext::fromJson(missing), json::DecodeError);
    const SomtodayTargetRow row = test::row("s1", "Anna", "6,5", false);
    EXPECT_EQ(SomtodayTargetRow::fromJson(row.toJson()), row);

    // Row order is part of a snapshot's equality: the same two rows swapped make a different
    // snapshot.
    const SomtodaySnapshot a{context, {test::row("s1", "Anna"), test::row("s2", "Bram")}, true};
    SomtodaySnapshot b = a;
    std::swap(b.rows[0], b.rows[1]);
    EXPECT_NE(a, b);
    // A confirmed read-back compares its grade too, and an unknown outcome stays distinct from a
    // known failure to save.
    EXPECT_NE(SomtodayReadBack::confirmed(grade("7")), SomtodayReadBack::confirmed(grade("8")));
    EXPECT_EQ(SomtodayReadBack::confirmedNotSaved(), SomtodayReadBack::confirmedNotSaved());
    EXPECT_NE(SomtodayReadBack::unknown(), SomtodayReadBack::confirmedNotSaved());
}

// Builds an entry directly, so a test can combine a readiness with fixed data without a page. The
// fresh id keeps entries with the same name apart in a selection.
SomtodayPlan::Entry planEntry(Readiness readiness, const QString& name = QStringLiteral("Anna"))
{
    SomtodayPlan::Entry e;
    e.id = QUuid::createUuid();
    e.name = name;
    e.targetName = name;
    e.targetStudentID = QStringLiteral("s-") + name;
    // A present but empty text means the row was found with a blank field; an optional without a
    // value means there is no page value at all.
    e.expectedValue = QString();
    e.newGrade = grade("7,5");
    e.readiness = readiness;
    return e;
}

SomtodayPlan planOf(QList<SomtodayPlan::Entry> entries)
{
    // The 250 milliseconds make the later comparison of createdAt notice a JSON form that drops
    // fractions of a second.
    return SomtodayPlan{QUuid::createUuid(), test::somtodayContext(), QStringLiteral("rev-1"), std::move(entries),
                        QDateTime(QDate(2025, 3, 4), QTime(10, 0, 0, 250), Qt::UTC)};
}

// Passes only when confirm throws with this case; a normal return reaches ADD_FAILURE.
void expectInvalidSelection(const SomtodayPlan& plan, const QSet<QUuid>& selection)
{
    try {
        plan.confirm(selection, QDateTime::currentDateTimeUtc());
        ADD_FAILURE() << "confirmed";
    } catch (const SomtodayTransferError& e) {
        EXPECT_EQ(e.errorCase(), SomtodayTransferError::Case::invalidSelection);
    }
}

TEST(SomtodayPlan, DefaultSelectionAndConfirmation)
{
    const SomtodayPlan equalOnly = planOf({planEntry(Readiness::equal), planEntry(Readiness::equal)});
    EXPECT_TRUE(equalOnly.defaultSelectedIDs().isEmpty());
    // With nothing ready the default selection is empty, and confirm refuses it, so an all-equal
    // plan cannot be started.
    expectInvalidSelection(equalOnly, equalOnly.defaultSelectedIDs());

    const SomtodayPlan plan = planOf({planEntry(Readiness::ready, "Anna"), planEntry(Readiness::existingDifferent, "Bram"),
                                      planEntry(Readiness::readOnly, "Cas"), planEntry(Readiness::missing, "Daan"),
                                      planEntry(Readiness::equal, "Eva")});
    // Only the ready entry is preselected; overwriting a different existing grade takes a
    // deliberate choice.
    EXPECT_EQ(plan.defaultSelectedIDs(), QSet<QUuid>{plan.entries[0].id});
    // Only an existing different grade: allowed though never selected by default.
    const auto onlyDifferent = plan.confirm({plan.entries[1].id}, plan.createdAt);
    EXPECT_EQ(onlyDifferent.planID, plan.id);
    EXPECT_EQ(onlyDifferent.digest.size(), 32);
    EXPECT_EQ(onlyDifferent.confirmedAt, plan.createdAt);
    // Entry 0 is valid by itself, so the refusal comes from the second id: one unsuitable entry
    // rejects the whole selection instead of being dropped from it.
    for (int refused : {2, 3, 4})
        expectInvalidSelection(plan, {plan.entries[0].id, plan.entries[refused].id});
    // An id that the plan does not contain is refused as well, even beside a valid one.
    expectInvalidSelection(plan, {plan.entries[0].id, QUuid::createUuid()});
    expectInvalidSelection(plan, {});
    // Another selection of the same plan: the same digest.
    EXPECT_EQ(plan.confirm({plan.entries[0].id, plan.entries[1].id}, plan.createdAt).digest, onlyDifferent.digest);
}

TEST(SomtodayPlan, DigestCoversThePlanAndItsJsonRoundTrips)
{
    SomtodayPlan plan = planOf({planEntry(Readiness::ready), planEntry(Readiness::missing, "Bram")});
    // Clears the optional fields to show below that their keys are left out of the JSON, not
    // written as null.
    plan.entries[1].targetName.reset();
    plan.entries[1].expectedValue.reset();
    plan.entries[1].newGrade.reset();
    plan.sourceRevision = QStringLiteral("a/b é");

    const QByteArray json = plan.canonicalJson();
    // The canonical text escapes the slash, which QJsonDocument would leave bare, and keeps é as
    // plain UTF-8.
    EXPECT_TRUE(json.contains(R"("sourceRevision":"a\/b é")")) << json.toStdString();
    // QUuid::toString gives lower case, while the canonical text holds ids in upper case without
    // braces.
    EXPECT_TRUE(json.contains(plan.id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));
    EXPECT_LT(json.indexOf("\"context\""), json.indexOf("\"createdAt\""));
    const QJsonObject second = plan.toJson()["entries"].toArray()[1].toObject();
    EXPECT_FALSE(second.contains("targetName"));
    EXPECT_FALSE(second.contains("expectedValue"));
    EXPECT_FALSE(second.contains("newGrade"));

    const SomtodayPlan decoded = SomtodayPlan::fromJson(plan.toJson());
    EXPECT_EQ(decoded.entries, plan.entries);
    EXPECT_EQ(decoded.createdAt, plan.createdAt);
    // An equal digest after decoding shows that the JSON form loses nothing the digest covers.
    EXPECT_EQ(decoded.digest(), plan.digest());
    EXPECT_EQ(plan.digest().size(), 32);

    SomtodayPlan later = plan;
    // One millisecond is enough to change the digest, so plans made moments apart stay distinct.
    later.createdAt = plan.createdAt.addMSecs(1);
    SomtodayPlan other = plan;
    other.id = QUuid::createUuid();
    SomtodayPlan changedValue = plan;
    changedValue.entries[0].expectedValue = QStringLiteral("6,0");
    for (const SomtodayPlan* changed : {&later, &other, &changedValue})
        EXPECT_NE(changed->digest(), plan.digest());
    EXPECT_EQ(planOf({}).digest().size(), 32);

    // Qt's JSON getters return copies, so the changed entry has to be stored back into the array
    // and the array into the object.
    QJsonObject unknownReadiness = plan.toJson();
    QJsonArray entries = unknownReadiness["entries"].toArray();
    QJsonObject first = entries[0].toObject();
    first["readiness"] = "unknown";
    entries[0] = first;
    unknownReadiness["entries"] = entries;
    EXPECT_THROW(SomtodayPlan::fromJson(unknownReadiness), json::DecodeError);
}

} // namespace
} // namespace zv
