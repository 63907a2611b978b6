/*
 * Checks the parsing and formatting of bounded decimal numbers, and the editing state built on
 * them. Typed text passes through the parser on each keystroke and reaches the bound value only
 * when it is valid, while the shown text is rewritten when editing ends, is committed or is
 * cancelled. A harness supplies the bound value and the display through callbacks, so both
 * directions can be observed without a widget.
 */
#include "Zervikon/Chrome/WorkspaceNumberFormat.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zv;

namespace WorkspaceNumberFormatTest {

const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);

TEST(WorkspaceNumberFormat, StrictParsingInDutch)
{
    // The first pair is the allowed range, both ends included; the second is the least and
    // greatest number of decimals. So 2 is accepted, 2,5 is out of range and 1,755 has a decimal
    // too many.
    const WorkspaceNumberFormat f(dutch, {0, 2}, {1, 2});
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1,75", 1.75},   {" 1,2 ", 1.2},        {",5", 0.5},          {"2", 2},         {"0", 0},
        {"1,755", {}},    {"2,5", {}},           {"1.5", {}},          {"-", {}},        {"", {}},
        {"1,", {}},       {"1,2,3", {}},         {"1.000", {}},        {"abc", {}},      {"-0,5", {}},
        {"１,５", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.number(QString::fromUtf8(c.text)), c.value) << c.text;
    // Two hundred ones still fit in a double, at about 1.1e199, so the text must be refused for
    // another reason than overflow to infinity.
    EXPECT_FALSE(f.number(QString(200, '1')).has_value());
    EXPECT_EQ(f.string(1.5), "1,5");
    EXPECT_EQ(f.string(1), "1,0");
    EXPECT_EQ(f.string(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(f.string(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(WorkspaceNumberFormat(dutch, {0, 2}, {2, 2}).string(1.5), "1,50");
    EXPECT_EQ(WorkspaceNumberFormat(QLocale(QLocale::English), {0, 2}, {1, 2}).number("1.5"), 1.5);
}

struct Harness {
    double bound = 1.5;
    QString shown;
    int writes = 0;
    // The callbacks capture this, so a copied harness would still read and write the fields of the
    // original.
    WorkspaceNumberEditing editing{[this] { return bound; },
                                   [this](double v) {
                                       bound = v;
                                       ++writes;
                                   },
                                   [this](const QString& s) { shown = s; }};
    void update(bool enabled = true) { editing.update(dutch, {0, 2}, {1, 2}, enabled); }
    // Types `text` one keystroke at a time.
    void type(const QString& text)
    {
        // Typing 1,75 feeds 1 then 1, then 1,7 then 1,75. The bare trailing comma does not parse,
        // so the value goes from 1 to 1.7 to 1.75.
        for (qsizetype i = 1; i <= text.size(); ++i) {
            editing.textChanged(text.left(i));
            update(); // the written value re-evaluates the hosting view
        }
    }
};

TEST(WorkspaceNumberEditing, WritesValidTextWhileTyping)
{
    Harness h;
    h.update();
    EXPECT_EQ(h.shown, "1,5");
    h.editing.beginEditing();
    h.shown = "typed";
    h.type("1,75");
    EXPECT_DOUBLE_EQ(h.bound, 1.75);
    EXPECT_EQ(h.shown, "typed"); // re-evaluation while typing leaves the text alone
    // The last prefix that parses is 1,75, and the third decimal leaves that value in place.
    h.type("1,755");
    EXPECT_DOUBLE_EQ(h.bound, 1.75);
    h.editing.endEditing("1,755");
    EXPECT_EQ(h.shown, "1,75");
}

TEST(WorkspaceNumberEditing, OutOfRangeAndForeignSeparator)
{
    Harness h;
    h.update();
    h.editing.beginEditing();
    h.type("2,5");
    // The keystroke 2 was valid and written; 2,5 exceeds the range, so ending the edit falls back
    // to 2,0.
    EXPECT_DOUBLE_EQ(h.bound, 2);
    h.editing.endEditing("2,5");
    EXPECT_EQ(h.shown, "2,0");

    h.editing.beginEditing();
    h.type("1.5");
    EXPECT_DOUBLE_EQ(h.bound, 1);
    h.editing.endEditing("1.5");
    EXPECT_EQ(h.shown, "1,0");
}

TEST(WorkspaceNumberEditing, EscapeRestoresAndReturnReformats)
{
    Harness h;
    h.update();
    h.editing.beginEditing();
    h.type("0,25");
    EXPECT_DOUBLE_EQ(h.bound, 0.25);
    // Cancel writes back the value from the start of the edit, undoing the keystrokes already
    // written, but the edit itself stays open.
    h.editing.cancel();
    EXPECT_DOUBLE_EQ(h.bound, 1.5);
    EXPECT_EQ(h.shown, "1,5");
    EXPECT_TRUE(h.editing.isEditing());

    h.type("1,50");
    h.editing.commit("1,50");
    EXPECT_EQ(h.shown, "1,5");
    EXPECT_TRUE(h.editing.isEditing());
}

TEST(WorkspaceNumberEditing, OutsideChangesAndDisabledField)
{
    Harness h;
    h.update();
    h.bound = 0.8;
    h.update();
    EXPECT_EQ(h.shown, "0,8");

    h.update(false);
    h.editing.beginEditing();
    h.editing.textChanged("1,9");
    EXPECT_DOUBLE_EQ(h.bound, 0.8);
    h.bound = 1.1; // from outside, while editing
    h.update(false);
    // Nothing was typed into the value here, so cancel must not put 0.8 back over the newer 1.1.
    h.editing.cancel();
    EXPECT_DOUBLE_EQ(h.bound, 1.1);
    EXPECT_EQ(h.shown, "1,1");
    EXPECT_EQ(h.writes, 0);
}

} // namespace WorkspaceNumberFormatTest
