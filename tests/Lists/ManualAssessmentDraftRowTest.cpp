#include "Zervikon/Lists/ManualAssessmentDraftRow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zv;

namespace ManualAssessmentDraftRowTest {

using Row = ManualAssessmentDraftRow;
using Kind = ManualAssessmentEntryKind;

struct Fields {
    QString value;
    QString maximum;
    std::optional<QString> category;
    friend bool operator==(const Fields&, const Fields&) = default;
};

QList<Fields> fields(const QList<Row>& rows)
{
    QList<Fields> out;
    for (const Row& r : rows) {
        EXPECT_FALSE(r.sourceID);
        out.append({r.value, r.maximumText, r.category});
    }
    return out;
}

Row questionRow(const QString& number, const QString& maximum) { return {std::nullopt, number, maximum}; }

} // namespace ManualAssessmentDraftRowTest

using namespace ManualAssessmentDraftRowTest;

TEST(ManualAssessmentDraftRow, PastedQuestionLines)
{
    struct Case {
        const char* text;
        QList<Fields> rows;
    };
    const Case cases[] = {
        {"1a 3\n1b\t2\tT1\n2; 4; i\n3",
         {{"1a", "3", {}}, {"1b", "2", "T1"}, {"2", "4", "I"}, {"3", "", {}}}},
        {"1a 3 X", {{"1a 3 X", "", {}}}},
        {"1a\t3\t", {{"1a\t3", "", {}}}},
        {"1a;;3", {{"1a;;3", "", {}}}},
        {"1a; 3 ;t 1", {{"1a", "3", "T1"}}},
        {"1a;3\t4", {{"1a;3", "4", {}}}}, // tabs win over semicolons
        {"\r\n  \r\n4 2\r\n\t\r\n\u20285 1\u2029", {{"4", "2", {}}, {"5", "1", {}}}},
        {"Opgave Punten", {{"Opgave", "Punten", {}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fields(Row::pasted(QString::fromUtf8(c.text), Kind::questions)), c.rows) << c.text;
}

TEST(ManualAssessmentDraftRow, PastedStudentLines)
{
    const auto rows = Row::pasted(QStringLiteral("  Jan   de  Vries \n\nJansen; Jan\r\nPiet\tPuk\n \t \n"), Kind::students);
    EXPECT_EQ(fields(rows), (QList<Fields>{{"Jan de Vries", "", {}}, {"Jansen; Jan", "", {}}, {"Piet Puk", "", {}}}));
    QSet<QUuid> ids;
    for (const Row& r : rows)
        ids.insert(r.id);
    EXPECT_EQ(ids.size(), 3);
}

TEST(ManualAssessmentDraftRow, LabelMaximumAndCategory)
{
    struct Case {
        const char* text;
        std::optional<qint64> maximum;
    };
    const Case cases[] = {{"0", 0},        {"+0", 0},   {"-0", 0},     {" 7 ", 7},       {"-1", {}},
                          {"2,5", {}},     {"2.5", {}}, {"", {}},      {"3 punten", {}}, {"1 0", {}},
                          {"+", {}},       {"٣", {}},   {"9223372036854775807", 9223372036854775807LL},
                          {"9223372036854775808", {}}, {"-9223372036854775808", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(questionRow("1", QString::fromUtf8(c.text)).maximum(), c.maximum) << c.text;

    EXPECT_EQ(Row(std::nullopt, QStringLiteral(" 2\u00A0 a\t")).label(), QStringLiteral("2 a"));
    EXPECT_EQ(Row(std::nullopt, "1", "1", QStringLiteral("t 1")).category, QStringLiteral("T1"));
    EXPECT_EQ(Row(std::nullopt, "1", "1", QStringLiteral("X")).category, QStringLiteral("X"));
    const QUuid source = QUuid::createUuid();
    EXPECT_EQ(Row(source, "Ans").id, source);
}

TEST(ManualAssessmentDraftRow, Issues)
{
    struct Case {
        const char* name;
        Kind kind;
        QList<Row> existing;
        QList<int> keptExisting; // existing rows (by index) placed first, then `added`
        QList<Row> added;
        QList<std::optional<Row::Issue>> expected;
    };
    using I = Row::Issue;
    const Row anna1(QUuid::createUuid(), "Anna Smit"), anna2(QUuid::createUuid(), "Anna Smit");
    const Row bram(QUuid::createUuid(), "Bram");
    Row bramRenamed = bram;
    bramRenamed.value = QStringLiteral("anna  smit");
    const Case cases[] = {
        {"new 1a and 1A", Kind::questions, {}, {}, {questionRow("1a", "2"), questionRow("1A", "2")}, {I::duplicate, I::duplicate}},
        {"1 a and 1a differ", Kind::questions, {}, {}, {questionRow("1 a", "2"), questionRow("1a", "2")}, {{}, {}}},
        {"empty number, not also its maximum", Kind::questions, {}, {}, {questionRow(" ", "x")}, {I::missingNumber}},
        {"bad maximum", Kind::questions, {}, {}, {questionRow("2", "2,5")}, {I::invalidMaximum}},
        {"digits only name", Kind::students, {}, {}, {Row(std::nullopt, "12345")}, {I::missingName}},
        {"folded names", Kind::students, {}, {},
         {Row(std::nullopt, "De Vries, Jan"), Row(std::nullopt, "de vries jan"), Row(std::nullopt, "Ján-Piet")},
         {I::duplicate, I::duplicate, {}}},
        {"opened duplicates unmarked", Kind::students, {anna1, anna2}, {0, 1}, {}, {{}, {}}},
        {"a third copy marks only the new row", Kind::students, {anna1, anna2}, {0, 1}, {Row(std::nullopt, "Anna Smit")},
         {{}, {}, I::duplicate}},
    };
    for (const Case& c : cases) {
        QList<Row> rows;
        for (int i : c.keptExisting)
            rows.append(c.existing[i]);
        rows.append(c.added);
        const auto issues = Row::issues(rows, c.kind, c.existing);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const auto it = issues.constFind(rows[i].id);
            EXPECT_EQ(it == issues.cend() ? std::nullopt : std::optional(*it), c.expected[i]) << c.name << " row " << i;
        }
    }
    // An old pupil renamed to another old pupil's name: only the changed row is marked.
    const auto issues = Row::issues({anna1, bramRenamed}, Kind::students, {anna1, bram});
    EXPECT_EQ(issues, (QHash<QUuid, Row::Issue>{{bram.id, I::duplicate}}));
    EXPECT_EQ(Row::message(I::invalidMaximum), QStringLiteral("Vul een geheel aantal punten in, vanaf 0."));
}

TEST(ManualAssessmentDraftRow, KindStoredForm)
{
    auto decode = [](const char* json) { return decodeEntryKind(QJsonDocument::fromJson(json).object()); };
    EXPECT_EQ(decode(R"({"questions":{},"other":1})"), Kind::questions);
    EXPECT_EQ(decode(R"({"students":{"x":1}})"), Kind::students);
    EXPECT_EQ(decode(R"({"students":{},"questions":{}})"), std::nullopt);
    EXPECT_EQ(decode(R"({})"), std::nullopt);
    EXPECT_EQ(decode(R"({"students":true})"), std::nullopt);
    EXPECT_EQ(decodeEntryKind(encodeEntryKind(Kind::questions)), Kind::questions);
}

TEST(ManualAssessmentDraftRow, SavedEntryConversions)
{
    const Row fromEntry = Row::fromEntry({QStringLiteral("3"), 4, QStringLiteral("t2")});
    EXPECT_EQ(fromEntry.maximumText, QStringLiteral("4"));
    EXPECT_EQ(fromEntry.category, QStringLiteral("T2"));
    EXPECT_FALSE(fromEntry.sourceID);
    EXPECT_EQ(Row::fromEntry({QStringLiteral("3"), -2, QStringLiteral("X")}).maximumText, QStringLiteral("-2"));
    EXPECT_EQ(Row::fromEntry({QStringLiteral("3"), -2, QStringLiteral("X")}).category, QStringLiteral("X"));

    const Row question(std::nullopt, QStringLiteral(" 2  a "), QStringLiteral("5"), QStringLiteral("I"));
    EXPECT_EQ(question.savedEntry(Kind::questions), (SavedAssessmentList::Entry{"2 a", 5, "I"}));
    EXPECT_EQ(question.savedEntry(Kind::students), (SavedAssessmentList::Entry{"2 a", {}, {}}));

    const SavedAssessmentList list{QUuid::createUuid(), Kind::questions, "Oud", "T1", {}};
    const auto updated = list.updating(QStringLiteral(" Nieuw "), QStringLiteral("Toets"), {question});
    EXPECT_EQ(updated.id, list.id);
    EXPECT_EQ(updated.name, QStringLiteral(" Nieuw "));
    EXPECT_EQ(updated.entries, (QList<SavedAssessmentList::Entry>{{"2 a", 5, "I"}}));
}
