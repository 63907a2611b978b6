/*
 * Pins the stored and displayed names of the exam paper fields, and the header that holds an
 * optional rectangle per field. Raw values go into JSON and titles are for display, so one must
 * not be accepted for the other.
 */
#include "Zervikon/Model/ExamPaperField.h"

#include <gtest/gtest.h>

using namespace zv;

TEST(ExamPaperFieldTest, CasesRawValuesAndTitles)
{
    ASSERT_EQ(allExamPaperFields.size(), 3u);
    const struct {
        ExamPaperField field;
        const char* raw;
        const char* title;
    } cases[] = {
        {ExamPaperField::name, "name", "Naam"},
        {ExamPaperField::total, "total", "Totaalscore"},
        {ExamPaperField::grade, "grade", "Cijfer"},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(allExamPaperFields[i], cases[i].field);
        EXPECT_EQ(rawValueString(cases[i].field), QString::fromLatin1(cases[i].raw));
        EXPECT_EQ(examPaperFieldTitle(cases[i].field), QString::fromUtf8(cases[i].title));
        EXPECT_EQ(enumFromRaw<ExamPaperField>(QString::fromLatin1(cases[i].raw)), cases[i].field);
    }
    // Given a title instead of a raw value, the lookup returns nothing, whereas decoding JSON
    // throws.
    EXPECT_FALSE(enumFromRaw<ExamPaperField>(QStringLiteral("Naam")));
    EXPECT_THROW(decodeJson<ExamPaperField>(R"("Naam")"), DecodeError);
}

TEST(ExamPaperFieldTest, HeaderSubscriptEqualityAndCoding)
{
    ExamPaperHeader header;
    EXPECT_FALSE(header[ExamPaperField::grade]);
    // The subscript gives access to the stored optional itself, so assigning or resetting through
    // it changes the matching member.
    header[ExamPaperField::total] = QRectF(0.8, 0.02, 0.1, 0.04);
    EXPECT_EQ(header.total, QRectF(0.8, 0.02, 0.1, 0.04));
    EXPECT_FALSE(header.name);
    EXPECT_FALSE(header.grade);
    header[ExamPaperField::name] = QRectF(0.3, 0.05, 0.5, 0.04);
    header[ExamPaperField::name].reset();
    header[ExamPaperField::total].reset();
    EXPECT_EQ(header, ExamPaperHeader());

    header.name = QRectF(0.25, 0.5, 0.5, 0.125);
    // A rectangle is written as [[x, y], [width, height]] and unset fields are left out. These
    // fractions are exact in binary, so the text can be compared literally.
    EXPECT_EQ(encodeJson(header), QByteArray(R"({"name":[[0.25,0.5],[0.5,0.125]]})"));
    header.grade = QRectF(0, 0, 1, 1);
    header.total = QRectF(0, 0, 0.5, 0.5);
    const QByteArray all = encodeJson(header);
    // Keys are written as name, grade, total, whereas allExamPaperFields puts total before grade.
    EXPECT_LT(all.indexOf("\"name\""), all.indexOf("\"grade\""));
    EXPECT_LT(all.indexOf("\"grade\""), all.indexOf("\"total\""));
    EXPECT_EQ(decodeJson<ExamPaperHeader>(all), header);
    EXPECT_EQ(decodeJson<ExamPaperHeader>("{}"), ExamPaperHeader());
}
