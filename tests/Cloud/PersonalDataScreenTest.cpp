// The personal-data screen: the project's identifying words, the fixed patterns and the phone
// numbers the fixed pattern used to miss.
#include "Zervikon/Cloud/PersonalDataScreen.h"
#include "Zervikon/Model/Project.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using CloudAssessmentPayload::PersonalDataScreen;

Project screenedProject()
{
    Project project;
    for (const char* name : {"Ilse-Marie de Wit", "Bo", "Daan van der Berg"}) {
        Student s;
        s.id = QUuid::createUuid();
        s.name = QString::fromUtf8(name);
        project.students.append(s);
    }
    ScanFile scan;
    scan.id = QUuid::createUuid();
    scan.name = QStringLiteral("toets-h3.pdf");
    project.scans.append(scan);
    project.className = QStringLiteral("Klas 3B");
    project.workbookName = QStringLiteral("4B");
    return project;
}

TEST(PersonalDataScreen, CollectsTheProjectsIdentifyingWords)
{
    const PersonalDataScreen screen(screenedProject());
    EXPECT_EQ(screen.fullNames(), (QSet<QString>{"ilse marie de wit", "daan van der berg"}));
    EXPECT_EQ(screen.nameParts(), (QSet<QString>{"ilse", "marie", "wit", "daan", "berg"}));
    EXPECT_EQ(screen.identifyingPhrases(), (QSet<QString>{"toets h3 pdf", "klas 3b"})) << "4B is too short";
}

TEST(PersonalDataScreen, ScreensTexts)
{
    const PersonalDataScreen screen(screenedProject());
    const struct {
        const char* text;
        bool sensitive;
    } cases[] = {
        // Labelled identity fields.
        {"Naam:", true},
        {"Naam", false},
        {"Naam Pieter", false},
        {"Ex. nr.: 12", true},
        {"klas = 3b", true},
        {"geboortedatum:", true},
        {"Student ID: 5", true},
        // E-mail addresses.
        {"mail jan.jansen@school.nl", true},
        {"a@b", false},
        // Phone numbers: labels, the country code after a word character, and (mended) at the
        // start of a text, after a space and after a label followed by "+".
        {"tel: 0", true},
        {"Tel.: 0", true},
        {"mobiel = 0", true},
        {"nr+31 0", true},
        {"+31 6 1234 5678", true},
        {"bel +31 6 1234 5678", true},
        {"Tel.: +31 6 1234 5678", true},
        {"telefoon: +31 6 1234 5678", true},
        {"x + 31 = 40", false},
        // Labelled addresses.
        {"Adres: Dorpsstraat 1", true},
        {"postcode=1234 AB", true},
        // The pupils' names and name parts, folded.
        {"I. de Wit", true},
        {"MARIE", true},
        {"Ilsé", true},
        {"de", false},
        {"van der", false},
        {"Bo", false},
        {"ilse-marie de wit schreef dit", true},
        // Scan, class and workbook names as whole words.
        {"Klas 3B", true},
        {"de klas 3bis", false},
        {"toets h3.pdf", true},
        // Answers.
        {"x = 2y + 3", false},
        {"Het antwoord is 42 cm", false},
        {"", false},
        {"?!", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen.isSensitive(QString::fromUtf8(c.text)), c.sensitive) << c.text;
}

TEST(PersonalDataScreen, FullNamesAndBoxes)
{
    const PersonalDataScreen screen(screenedProject());
    EXPECT_TRUE(screen.hasFullName(QStringLiteral("Ilse-Marie  de Wit")));
    EXPECT_TRUE(screen.hasFullName(QStringLiteral("door Daan van der Berg.")));
    EXPECT_FALSE(screen.hasFullName(QStringLiteral("Marie de Wit")));
    EXPECT_FALSE(screen.hasFullName(QStringLiteral("Daan van der Bergen")));

    EXPECT_FALSE(screen.containsPersonalData({}));
    const PDFTextBox answer{QStringLiteral("a = 3"), 0.9f, QRectF(0, 0, 1, 0.1)};
    const PDFTextBox name{QStringLiteral("BERG"), 0.8f, QRectF(0, 0.2, 1, 0.1)};
    EXPECT_FALSE(screen.containsPersonalData({answer}));
    EXPECT_TRUE(screen.containsPersonalData({answer, name}));
}

} // namespace
} // namespace zv
