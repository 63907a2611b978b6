#include "Zervikon/Names/StudentRosterMatching.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::StudentRosterMatching;

namespace roster_matching_test {

Entry entry(const char* name, int id)
{
    return Entry{QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(id, 12, 10, QChar(u'0'))), QString::fromUtf8(name)};
}

Reading reading(const char* text, Source source = Source::field, float confidence = 0.9f,
                std::optional<Model> model = std::nullopt)
{
    return Reading{QString::fromUtf8(text), confidence, source, model};
}

PDFTextBox box(const char* text, double x, double y, double w, double h, float confidence = 0.9f)
{
    return PDFTextBox{QString::fromUtf8(text), confidence, QRectF(x, y, w, h)};
}

Candidate candidate(const Entry& e, int score, bool complete, bool exact) { return Candidate{e, score, complete, exact}; }

TEST(RosterMatching, RankingTable)
{
    struct Case {
        const char* name;
        Reading read;
        std::optional<int> score; // none: no candidate
        bool complete;
        bool exact;
    };
    const Case cases[] = {
        // Particles drop out: complete, not exact; field reading without model, confidence 0.9.
        {"Jan van der Berg", reading("Jan Berg"), 827 + 36, true, false},
        // First and last name swapped: the swapped comparison with one extra.
        {"Jan Berg", reading("Berg Jan"), 827 + 36 - 11, true, false},
        {"Piet Janssen", reading("Piet Jansen"), 827 + 36 - 11, true, false},
        // Three letters or fewer must be read without an edit.
        {"Ali Bakker", reading("Alo Bakker"), 390 + 46 + 36, false, false},
        // Compact forms of six or more characters match exactly.
        {"Jan-Willem de Vries", reading("Janwillem de Vries"), 940 + 36, true, true},
        // One word of two: partial for field and alternative readings, nothing for a header.
        {"Piet Jansen", reading("Jansen"), 390 + 46 + 36, false, false},
        {"Piet Jansen", reading("Jansen", Source::alternative), 390 + 46 + 36, false, false},
        {"Piet Jansen", reading("Jansen", Source::header), std::nullopt, false, false},
        // The whole name among other words, also for a header reading.
        {"Piet Jansen", reading("Piet Jansen 3B", Source::header, 0.9f), 736, false, false},
        // Diacritics and case fold away; an abbreviated particle is no word of the name.
        {"Zoë van den Berg", reading("ZOE VAN DEN BERG"), 940 + 36, true, true},
        // "v.d.": the abbreviated particle folds to "v d", both left out.
        {"Zoë van den Berg", reading("Zoë v.d. Berg"), 827 + 36, true, false},
        {"Joël van 't Hof", reading("Joël v. 't Hof"), 827 + 36, true, false},
        {"Chloë de Bruijn", reading("Chloe de Bruijn", Source::field, 0.3f), 690 + 12, true, true},
        // A name label and a following field are cleaned off.
        {"Piet Jansen", reading("Naam: Piet Jansen klas 3B"), 940 + 36, true, true},
        // A model's exact reading alone.
        {"Piet Jansen", reading("Piet Jansen", Source::field, 0.72f, Model::qwen), 750 + 29, true, true},
        // One near word (one edit in five letters or more) without common words.
        {"Mohammed El Amrani", reading("Mohamed"), 390 + 18 + 36, false, false},
        {"Bo Li", reading("Naam:"), std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.read.text.toStdString());
        const QList<Candidate> ranked = rank({c.read}, {entry(c.name, 1)});
        if (!c.score) {
            EXPECT_TRUE(ranked.isEmpty());
            continue;
        }
        ASSERT_EQ(ranked.size(), 1);
        EXPECT_EQ(ranked[0].score, *c.score);
        EXPECT_EQ(ranked[0].complete, c.complete);
        EXPECT_EQ(ranked[0].exact, c.exact);
    }
}

TEST(RosterMatching, AgreementLimitsAndOrder)
{
    const Entry piet = entry("Piet Jansen", 1);
    // Both models read the name exactly: at least 955 without text-recognition support.
    QList<Candidate> r = rank({reading("Piet Jansen", Source::field, 0.72f, Model::qwen),
                               reading("Piet Jansen", Source::field, 0.72f, Model::apple)},
                              {piet});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].score, 955);
    EXPECT_TRUE(r[0].exact && r[0].complete);
    // One model and a text reading sharing a long word.
    r = rank({reading("Piet Jansen", Source::field, 0.72f, Model::qwen), reading("Jansen", Source::field, 0.5f)}, {piet});
    EXPECT_EQ(r[0].score, 955);

    // Readings over the limits are ignored: 111 characters, or 11 words.
    EXPECT_TRUE(rank({reading(QString(u'a').repeated(110).append(u"b").toUtf8().constData())}, {entry("a", 2)}).isEmpty());
    EXPECT_TRUE(rank({reading("piet jansen a b c d e f g h i")}, {piet}).isEmpty());

    // Of two readings with the same folded text the higher source wins.
    r = rank({reading("Piet Jansen", Source::header), reading("piet jansen", Source::field, 0.5f)}, {piet});
    EXPECT_EQ(r[0].score, 940 + 20);

    // Identical names score alike and keep roster order; empty names and readings give nothing.
    const Entry twin1 = entry("Sam de Wit", 3), twin2 = entry("Sam de Wit", 4), empty = entry("  -- ", 5);
    r = rank({reading("Sam de Wit")}, {twin1, empty, twin2});
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].entry, twin1);
    EXPECT_EQ(r[1].entry, twin2);
    EXPECT_TRUE(rank({}, {piet}).isEmpty());
    EXPECT_TRUE(rank({reading("Piet")}, {}).isEmpty());
}

TEST(RosterMatching, LinesAndFields)
{
    // Two boxes of height 0.02 whose centres differ by 0.02 are two lines; boxes of height 0.1 join.
    EXPECT_EQ(readings({box("Piet", 0.1, 0.10, 0.1, 0.02), box("Jansen", 0.3, 0.12, 0.1, 0.02)}, Source::field).size(), 2);
    const QList<Reading> joined =
        readings({box("Jansen", 0.3, 0.12, 0.1, 0.1, 0.6f), box("Piet", 0.1, 0.10, 0.1, 0.1)}, Source::field);
    ASSERT_EQ(joined.size(), 3);
    EXPECT_EQ(joined[2].text, "Piet Jansen");
    EXPECT_FLOAT_EQ(joined[2].confidence, 0.6f);

    // "Naam Jan" left of the expected field is not trimmed (two pieces), but "Jan" is a field reading.
    PDFPageOCR page;
    page.boxes = {box("Naam Jan", 0.30, 0.06, 0.2, 0.02)};
    const QList<Reading> field = fieldReadings(page, QRectF(0.363, 0.036, 0.51, 0.06));
    ASSERT_FALSE(field.isEmpty());
    EXPECT_EQ(field[0].text, "Jan");
    EXPECT_EQ(field[0].source, Source::field);
    // "Naam: Piet de Vries" starting left of the field is trimmed to the name.
    page.boxes = {box("Naam: Piet de Vries", 0.30, 0.06, 0.3, 0.02)};
    const QList<Reading> trimmed = fieldReadings(page, QRectF(0.363, 0.036, 0.51, 0.06));
    EXPECT_EQ(trimmed.last().text, "Piet de Vries");
    // A handwritten line right of a printed label, without a known field.
    page.boxes = {box("Naam:", 0.30, 0.06, 0.05, 0.02), box("Sem Bakker", 0.38, 0.058, 0.2, 0.025),
                  box("Klas 4B", 0.30, 0.10, 0.1, 0.02)};
    const QList<Reading> beside = fieldReadings(page, std::nullopt);
    ASSERT_FALSE(beside.isEmpty());
    EXPECT_EQ(beside[0].text, "Sem Bakker");
    EXPECT_EQ(beside[0].source, Source::field);
    // Nothing in the top 30 %: no readings.
    page.boxes = {box("Sem Bakker", 0.38, 0.5, 0.2, 0.025)};
    EXPECT_TRUE(fieldReadings(page, QRectF(0.363, 0.036, 0.51, 0.06)).isEmpty());
}

TEST(RosterMatching, Distances)
{
    EXPECT_EQ(distance("jansen", "jasnen"), 1); // a swap costs one
    EXPECT_EQ(distance("berg", "berg"), 0);
    EXPECT_EQ(distance("ca", "abc"), 3); // no stretch edited twice
    EXPECT_EQ(completeDistance({"piet", "janssen"}, {"piet", "jansen"}), 1);
    EXPECT_EQ(completeDistance({"bo", "smit"}, {"bo", "smid"}), 1);
    EXPECT_EQ(completeDistance({"ali", "bakker"}, {"alo", "bakker"}), std::nullopt);
    EXPECT_EQ(completeDistance({"anouk", "smit"}, {"anouc", "smid"}), std::nullopt); // no exact word, 9 letters
}

TEST(RosterMatching, ReliableOwner)
{
    const Entry a = entry("A", 1), b = entry("B", 2);
    EXPECT_EQ(reliableOwner({candidate(a, 830, true, false)}), a.id);
    EXPECT_EQ(reliableOwner({candidate(a, 829, true, false)}), std::nullopt);
    EXPECT_EQ(reliableOwner({candidate(a, 925, true, true)}), a.id);
    EXPECT_EQ(reliableOwner({candidate(a, 924, true, true)}), std::nullopt);
    EXPECT_EQ(reliableOwner({candidate(a, 990, false, false)}), std::nullopt);
    EXPECT_EQ(reliableOwner({candidate(a, 950, true, true), candidate(b, 881, true, false)}), std::nullopt);
    EXPECT_EQ(reliableOwner({candidate(a, 950, true, true), candidate(b, 880, true, false)}), a.id);
    EXPECT_EQ(reliableOwner({}), std::nullopt);
}

TEST(RosterMatching, PerSheetDecisions)
{
    const Entry x = entry("X", 1), y = entry("Y", 2), z = entry("Z", 3), w = entry("W", 4);
    // A strong exact reading of somebody else takes the owner away; a weaker one does not.
    QList<Decision> d = decide({Sheet{{}, {x.id}, {candidate(y, 955, true, true)}}}, {});
    EXPECT_EQ(d[0], Decision());
    d = decide({Sheet{{}, {x.id}, {candidate(y, 924, true, true)}}}, {});
    EXPECT_EQ(d[0].owner, x.id);
    EXPECT_TRUE(d[0].proposals.isEmpty());
    // Two owners: undecided, no proposals.
    d = decide({Sheet{{}, {x.id, y.id}, {candidate(x, 990, true, true)}}}, {});
    EXPECT_EQ(d[0], Decision());
    // No owner: the first three names are proposed, also when an owner is found.
    d = decide({Sheet{{}, {}, {candidate(x, 990, true, true), candidate(y, 500, false, false),
                               candidate(z, 400, false, false), candidate(w, 300, false, false)}}},
               {});
    EXPECT_EQ(d[0].owner, x.id);
    EXPECT_EQ(d[0].proposals, (QStringList{"X", "Y", "Z"}));
}

TEST(RosterMatching, UniqueAssignmentNeedsItsMargin)
{
    const Entry a = entry("A", 1), b = entry("B", 2);
    const QSet<QUuid> roster{a.id, b.id};
    // S2's best candidate is A, but the matching gives A to S1 and B to S2, each with a clear margin.
    QList<Decision> d = decide({Sheet{{}, {}, {candidate(a, 900, true, false), candidate(b, 880, false, false)}},
                                Sheet{{}, {}, {candidate(a, 880, true, false), candidate(b, 860, true, false)}}},
                               roster);
    EXPECT_EQ(d[0].owner, a.id);
    EXPECT_EQ(d[1].owner, b.id);
    // Symmetric readings: a margin of 40 decides nothing.
    d = decide({Sheet{{}, {}, {candidate(a, 900, true, false), candidate(b, 880, true, false)}},
                Sheet{{}, {}, {candidate(b, 900, true, false), candidate(a, 880, true, false)}}},
               roster);
    EXPECT_FALSE(d[0].owner);
    EXPECT_FALSE(d[1].owner);
    // Two sheets reading the same name exactly: both keep the student, the matching does not run.
    d = decide({Sheet{{}, {}, {candidate(a, 990, true, true)}}, Sheet{{}, {}, {candidate(a, 990, true, true)}}}, roster);
    EXPECT_EQ(d[0].owner, a.id);
    EXPECT_EQ(d[1].owner, a.id);
    // A contradicted owner is no open sheet; its owner stays free for the matching.
    d = decide({Sheet{{}, {a.id}, {candidate(b, 960, true, true)}}, Sheet{{}, {}, {candidate(a, 880, true, false)}}},
               roster);
    EXPECT_FALSE(d[0].owner);
    EXPECT_EQ(d[1].owner, a.id);
    // A sheet whose reading names two students exactly stays out of the matching.
    const Entry a2{QUuid::createUuid(), "A"};
    d = decide({Sheet{{}, {}, {candidate(a, 960, true, true), candidate(a2, 960, true, true)}},
                Sheet{{}, {}, {candidate(b, 990, true, true)}}},
               {a.id, a2.id, b.id});
    EXPECT_FALSE(d[0].owner);
    EXPECT_EQ(d[1].owner, b.id);
}

TEST(RosterMatching, OptimumFindsTheMaximumWeight)
{
    EXPECT_EQ(optimum({}).weight, 0);
    const Matching m = optimum({{900, 0}, {880, 860}});
    EXPECT_EQ(m.weight, 1760);
    EXPECT_EQ(m.columns, (QList<int>{0, 1}));
    const Matching unmatched = optimum({{0, 0}, {0, 500}, {0, 400}});
    EXPECT_EQ(unmatched.weight, 500);
    EXPECT_EQ(unmatched.columns[1], 1);
    EXPECT_EQ(optimum({{5}, {7}}).columns, (QList<int>{-1, 0}));
    EXPECT_EQ(optimum({{}, {}}).columns, (QList<int>{-1, -1}));
}

} // namespace roster_matching_test
