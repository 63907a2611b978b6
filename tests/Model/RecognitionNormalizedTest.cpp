#include "Zervikon/Model/RecognitionNormalized.h"

#include <gtest/gtest.h>

using zv::Recognition::normalized;

TEST(TextFold, FoldsCaseDiacriticsAndSeparators)
{
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"", u""},
        {u"?!", u""},
        {u"  Vraag 2a.  ", u"vraag 2a"},
        {u"Jan-Willem  d'Éspinay", u"jan willem d espinay"},
        {u"3.1", u"3 1"},
        {u"Ünal\tÇelik\nÅse", u"unal celik ase"},
        {u"Straße", u"strasse"},            // full case folding
        {u"e\u0301cole", u"ecole"},          // decomposed input folds like composed
        {u"Zoë’s “toets” — deel II", u"zoe s toets deel ii"}, // the apostrophe separates too
        {u"STRASSE", u"strasse"},
        {u"ﬁnale ẞ", u"finale ss"},
        {u"a+b=c", u"a b c"},                 // symbols separate
        {u"x²", u"x²"},                       // numbers of every kind stay
        {u"한국어", u"한국어"},                 // no diacritics: composed syllables stay composed
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalized(QString::fromUtf16(c.in)), QString::fromUtf16(c.out)) << QString::fromUtf16(c.in).toStdString();
}
