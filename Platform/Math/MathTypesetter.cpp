/*
 * Turns a subset of LaTeX math into painter paths with a width, an ascent and a descent. typeset()
 * has Parser build a tree of Nodes from the code points, then has Layout walk that tree and return
 * nested Boxes, the outermost of which becomes the Formula. The measures come from the MATH table
 * of an OpenType font, which is loaded on first use and kept, with its glyph caches, behind
 * fontMutex. Input outside the subset, a character without a glyph or a missing font ends in a
 * TypesetError, so a caller gets a whole formula or none.
 */
#include "Platform/Math/MathTypesetter.h"

#include <QFile>
#include <QHash>
#include <QRawFont>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zv::math {

namespace {

// ---- The font and its MATH table ------------------------------------------------------------

constexpr const char* installedFontFiles[] = {
    "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf",
    "/usr/share/texlive/texmf-dist/fonts/opentype/public/lm-math/latinmodern-math.otf",
    "/usr/share/fonts/opentype/lm-math/latinmodern-math.otf",
};

// The MathValueRecords of the MathConstants table, in table order.
enum Constant {
    // The place in this list is the index into the table: loadFont reads entry c at byte 8 + 4 * c
    // of the constants, so axisHeight, the second, comes from byte 12. A name moved, added or
    // dropped shifts those after it, and through constantCount also the byte from which the raise
    // of a root's degree is read.
    mathLeading, axisHeight, accentBaseHeight, flattenedAccentBaseHeight, subscriptShiftDown, subscriptTopMax,
    subscriptBaselineDropMin, superscriptShiftUp, superscriptShiftUpCramped, superscriptBottomMin,
    superscriptBaselineDropMax, subSuperscriptGapMin, superscriptBottomMaxWithSubscript, spaceAfterScript,
    upperLimitGapMin, upperLimitBaselineRiseMin, lowerLimitGapMin, lowerLimitBaselineDropMin, stackTopShiftUp,
    stackTopDisplayStyleShiftUp, stackBottomShiftDown, stackBottomDisplayStyleShiftDown, stackGapMin,
    stackDisplayStyleGapMin, stretchStackTopShiftUp, stretchStackBottomShiftDown, stretchStackGapAboveMin,
    stretchStackGapBelowMin, fractionNumeratorShiftUp, fractionNumeratorDisplayStyleShiftUp,
    fractionDenominatorShiftDown, fractionDenominatorDisplayStyleShiftDown, fractionNumeratorGapMin,
    fractionNumDisplayStyleGapMin, fractionRuleThickness, fractionDenominatorGapMin, fractionDenomDisplayStyleGapMin,
    skewedFractionHorizontalGap, skewedFractionVerticalGap, overbarVerticalGap, overbarRuleThickness,
    overbarExtraAscender, underbarVerticalGap, underbarRuleThickness, underbarExtraDescender, radicalVerticalGap,
    radicalDisplayStyleVerticalGap, radicalRuleThickness, radicalExtraAscender, radicalKernBeforeDegree,
    radicalKernAfterDegree, constantCount
};

// One ready-made size of a glyph. The advance is its extent in design units along the direction in
// which it grows: a height in the vertical table, a width in the horizontal one.
struct Variant {
    quint16 glyph;
    quint16 advance;
};

// Reads big-endian numbers with a bounds check on each, so a truncated table ends in a
// TypesetError, which loadFont turns into "no font". It keeps a reference to the bytes, which must
// outlive it.
class TableReader {
public:
    explicit TableReader(const QByteArray& data) : d_(data) {}
    quint16 u16(qsizetype at) const
    {
        if (at < 0 || at + 2 > d_.size())
            throw TypesetError("MATH table too short");
        return quint16((uchar(d_[at]) << 8) | uchar(d_[at + 1]));
    }
    qint16 s16(qsizetype at) const { return qint16(u16(at)); }

    // Glyph -> coverage index.
    QHash<quint16, int> coverage(qsizetype at) const
    {
        QHash<quint16, int> result;
        // Format 1 lists the glyphs one by one, and the place in the list is the coverage index.
        // Format 2 lists ranges as first glyph, last glyph and the index of the first: 40, 42, 5
        // gives glyph 40 index 5, 41 index 6 and 42 index 7. Another format leaves the map empty,
        // so no glyph counts as covered.
        const quint16 format = u16(at);
        if (format == 1) {
            const int count = u16(at + 2);
            for (int i = 0; i < count; ++i)
                result.insert(u16(at + 4 + 2 * i), i);
        } else if (format == 2) {
            const int ranges = u16(at + 2);
            for (int r = 0; r < ranges; ++r) {
                const qsizetype rec = at + 4 + 6 * r;
                const quint16 first = u16(rec), last = u16(rec + 2), index = u16(rec + 4);
                // g is an int because a range may end at 65535, where a quint16 counter would wrap
                // to 0 and the loop would not end.
                for (int g = first; g <= last; ++g)
                    result.insert(quint16(g), index + (g - first));
            }
        }
        return result;
    }

private:
    const QByteArray& d_;
};

// A loaded font with what layout needs from it. loadFont fills the constants, corrections and
// variant lists. The last three maps start empty and are filled glyph by glyph in
// Layout::ensureGlyph; they too are in design units, so one entry serves every point size and
// style.
struct FontData {
    QByteArray bytes;
    QRawFont raw;
    qreal unitsPerEm = 1000;
    std::array<qreal, constantCount> constants{};
    qreal scriptScale = 0.7;
    qreal scriptScriptScale = 0.5;
    qreal radicalDegreeBottomRaise = 0.6;
    QHash<quint16, qreal> italics;
    QHash<quint16, qreal> topAccents;
    QHash<quint16, QList<Variant>> vertical;
    QHash<quint16, QList<Variant>> horizontal;
    QHash<quint16, QPainterPath> paths;
    QHash<quint16, QRectF> bounds;
    QHash<quint16, qreal> advances;
};

// Reads a subtable that pairs covered glyphs with one value each, as used for italic corrections
// and accent positions. A record is 4 bytes: the value and then a device-table offset, which is
// skipped. A position of 0 means that the font has no such subtable and gives an empty map; a
// coverage index beyond the record count is passed over.
QHash<quint16, qreal> valueTable(const TableReader& r, qsizetype at)
{
    QHash<quint16, qreal> result;
    if (at <= 0)
        return result;
    const QHash<quint16, int> cover = r.coverage(at + r.u16(at));
    const int count = r.u16(at + 2);
    for (auto it = cover.begin(); it != cover.end(); ++it)
        if (it.value() < count)
            result.insert(it.key(), r.s16(at + 4 + 4 * it.value()));
    return result;
}

// Returns null when the path is empty, the file can't be read, it is no valid font, or its MATH
// table is absent or too short. font() then goes on to the next installed path.
std::shared_ptr<FontData> loadFont(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    auto font = std::make_shared<FontData>();
    font->bytes = file.readAll();
    font->raw = QRawFont(font->bytes, 1000, QFont::PreferNoHinting);
    if (!font->raw.isValid())
        return nullptr;
    font->unitsPerEm = font->raw.unitsPerEm();
    // The first load, at 1000 pixels, is there to learn the units per em. Loading again at that
    // size makes one pixel of a path, bound or advance equal to one design unit, the unit of the
    // MATH table, so both can be scaled by the same factor.
    if (font->unitsPerEm != 1000)
        font->raw = QRawFont(font->bytes, font->unitsPerEm, QFont::PreferNoHinting);
    const QByteArray math = font->raw.fontTable("MATH");
    if (math.isEmpty())
        return nullptr;
    try {
        const TableReader r(math);
        // These offsets count from the start of the table. The ones read further down count from
        // the start of their own subtable, hence the sums with glyphInfoAt and v.
        const qsizetype constantsAt = r.u16(4), glyphInfoAt = r.u16(6), variantsAt = r.u16(8);
        // The scales are stored as percentages, so 70 becomes 0.7. Two minimum heights that layout
        // does not use follow them, which is why the constants start at byte 8.
        font->scriptScale = r.s16(constantsAt) / 100.0;
        font->scriptScriptScale = r.s16(constantsAt + 2) / 100.0;
        for (int c = 0; c < constantCount; ++c)
            font->constants[size_t(c)] = r.s16(constantsAt + 8 + 4 * c);
        font->radicalDegreeBottomRaise = r.s16(constantsAt + 8 + 4 * constantCount) / 100.0;
        if (glyphInfoAt > 0) {
            const quint16 italicsAt = r.u16(glyphInfoAt), accentsAt = r.u16(glyphInfoAt + 2);
            font->italics = valueTable(r, italicsAt ? glyphInfoAt + italicsAt : 0);
            font->topAccents = valueTable(r, accentsAt ? glyphInfoAt + accentsAt : 0);
        }
        if (variantsAt > 0) {
            const qsizetype v = variantsAt;
            const quint16 vertCoverage = r.u16(v + 2), horizCoverage = r.u16(v + 4);
            const int vertCount = r.u16(v + 6), horizCount = r.u16(v + 8);
            // The coverage index of a glyph picks an offset, counted from v, to its construction:
            // an offset to an assembly of parts, a variant count, then 4-byte pairs of glyph and
            // advance. The assembly is not read, so a delimiter grows no further than its largest
            // ready-made variant.
            auto read = [&](quint16 coverageOffset, int count, qsizetype offsetsAt, QHash<quint16, QList<Variant>>& out) {
                if (!coverageOffset)
                    return;
                const QHash<quint16, int> cover = r.coverage(v + coverageOffset);
                for (auto it = cover.begin(); it != cover.end(); ++it) {
                    if (it.value() >= count)
                        continue;
                    const qsizetype construction = v + r.u16(offsetsAt + 2 * it.value());
                    const int variants = r.u16(construction + 2);
                    QList<Variant> list;
                    for (int k = 0; k < variants; ++k)
                        list.append({r.u16(construction + 4 + 4 * k), r.u16(construction + 6 + 4 * k)});
                    out.insert(it.key(), list);
                }
            };
            read(vertCoverage, vertCount, v + 10, font->vertical);
            // The horizontal offsets follow directly on the vertical ones, 2 bytes each: with 3
            // vertical glyphs they start at v + 16.
            read(horizCoverage, horizCount, v + 10 + 2 * vertCount, font->horizontal);
        }
    } catch (const TypesetError&) {
        return nullptr;
    }
    return font;
}

// Guards the three variables below and the glyph caches inside the loaded font. font() returns a
// bare pointer, so the lock must be held for as long as that pointer is used, not just for the
// call.
std::mutex fontMutex;
// While this is set the installed paths are not tried, even if its file fails to load.
std::optional<QString> fontFileOverride;
// True once loading has been tried, also when it found nothing, so a system without the font is
// not searched again at each call.
bool fontLoaded = false;
std::shared_ptr<FontData> loadedFont;

// Call with fontMutex held.
FontData* font()
{
    if (!fontLoaded) {
        fontLoaded = true;
        if (fontFileOverride) {
            loadedFont = loadFont(*fontFileOverride);
        } else {
            for (const char* path : installedFontFiles)
                if ((loadedFont = loadFont(QString::fromLatin1(path))))
                    break;
        }
    }
    return loadedFont.get();
}

// Returns 0, the index of a font's missing glyph, when the character has no glyph or does not map
// to exactly one. Callers test for 0.
quint16 glyphFor(FontData& f, char32_t c)
{
    const QString s = QString::fromUcs4(&c, 1);
    const QList<quint32> glyphs = f.raw.glyphIndexesForString(s);
    return glyphs.size() == 1 ? quint16(glyphs[0]) : 0;
}

// ---- Characters and commands ----------------------------------------------------------------

enum class Cls { ord, op, bin, rel, open, close, punct, inner };

// math is what a glyph starts with, and applyAlphabet takes it to mean that no alphabet was chosen
// yet. It is drawn like italic, but an enclosing command can still replace it.
enum class Alphabet { math, upright, italic, bold, doubleStruck };

struct Symbol {
    char32_t c;
    Cls cls;
};

// Maps a command name, without its backslash, to its character and spacing class. command() looks
// here before it tries its own names, so an entry added here hides a built-in command of the same
// name. parseDelimiter() takes the open and close entries, so a new one of those also works after
// \left.
const std::unordered_map<std::string, Symbol>& symbols()
{
    static const std::unordered_map<std::string, Symbol> table = {
        // Greek
        {"alpha", {0x3B1, Cls::ord}}, {"beta", {0x3B2, Cls::ord}}, {"gamma", {0x3B3, Cls::ord}},
        {"delta", {0x3B4, Cls::ord}}, {"epsilon", {0x3F5, Cls::ord}}, {"varepsilon", {0x3B5, Cls::ord}},
        {"zeta", {0x3B6, Cls::ord}}, {"eta", {0x3B7, Cls::ord}}, {"theta", {0x3B8, Cls::ord}},
        {"vartheta", {0x3D1, Cls::ord}}, {"iota", {0x3B9, Cls::ord}}, {"kappa", {0x3BA, Cls::ord}},
        {"lambda", {0x3BB, Cls::ord}}, {"mu", {0x3BC, Cls::ord}}, {"nu", {0x3BD, Cls::ord}},
        {"xi", {0x3BE, Cls::ord}}, {"omicron", {0x3BF, Cls::ord}}, {"pi", {0x3C0, Cls::ord}},
        {"varpi", {0x3D6, Cls::ord}}, {"rho", {0x3C1, Cls::ord}}, {"varrho", {0x3F1, Cls::ord}},
        {"sigma", {0x3C3, Cls::ord}}, {"varsigma", {0x3C2, Cls::ord}}, {"tau", {0x3C4, Cls::ord}},
        {"upsilon", {0x3C5, Cls::ord}}, {"phi", {0x3D5, Cls::ord}}, {"varphi", {0x3C6, Cls::ord}},
        {"chi", {0x3C7, Cls::ord}}, {"psi", {0x3C8, Cls::ord}}, {"omega", {0x3C9, Cls::ord}},
        {"Gamma", {0x393, Cls::ord}}, {"Delta", {0x394, Cls::ord}}, {"Theta", {0x398, Cls::ord}},
        {"Lambda", {0x39B, Cls::ord}}, {"Xi", {0x39E, Cls::ord}}, {"Pi", {0x3A0, Cls::ord}},
        {"Sigma", {0x3A3, Cls::ord}}, {"Upsilon", {0x3A5, Cls::ord}}, {"Phi", {0x3A6, Cls::ord}},
        {"Psi", {0x3A8, Cls::ord}}, {"Omega", {0x3A9, Cls::ord}},
        // Binary operators
        {"pm", {0xB1, Cls::bin}}, {"mp", {0x2213, Cls::bin}}, {"times", {0xD7, Cls::bin}},
        {"div", {0xF7, Cls::bin}}, {"cdot", {0x22C5, Cls::bin}}, {"ast", {0x2217, Cls::bin}},
        {"star", {0x22C6, Cls::bin}}, {"circ", {0x2218, Cls::bin}}, {"bullet", {0x2219, Cls::bin}},
        {"cup", {0x222A, Cls::bin}}, {"cap", {0x2229, Cls::bin}}, {"setminus", {0x2216, Cls::bin}},
        {"wedge", {0x2227, Cls::bin}}, {"land", {0x2227, Cls::bin}}, {"vee", {0x2228, Cls::bin}},
        {"lor", {0x2228, Cls::bin}}, {"oplus", {0x2295, Cls::bin}}, {"otimes", {0x2297, Cls::bin}},
        // Relations
        {"le", {0x2264, Cls::rel}}, {"leq", {0x2264, Cls::rel}}, {"ge", {0x2265, Cls::rel}},
        {"geq", {0x2265, Cls::rel}}, {"ne", {0x2260, Cls::rel}}, {"neq", {0x2260, Cls::rel}},
        {"approx", {0x2248, Cls::rel}}, {"equiv", {0x2261, Cls::rel}}, {"sim", {0x223C, Cls::rel}},
        {"simeq", {0x2243, Cls::rel}}, {"cong", {0x2245, Cls::rel}}, {"propto", {0x221D, Cls::rel}},
        {"ll", {0x226A, Cls::rel}}, {"gg", {0x226B, Cls::rel}}, {"in", {0x2208, Cls::rel}},
        {"notin", {0x2209, Cls::rel}}, {"ni", {0x220B, Cls::rel}}, {"subset", {0x2282, Cls::rel}},
        {"supset", {0x2283, Cls::rel}}, {"subseteq", {0x2286, Cls::rel}}, {"supseteq", {0x2287, Cls::rel}},
        {"to", {0x2192, Cls::rel}}, {"rightarrow", {0x2192, Cls::rel}}, {"leftarrow", {0x2190, Cls::rel}},
        {"gets", {0x2190, Cls::rel}}, {"leftrightarrow", {0x2194, Cls::rel}}, {"Rightarrow", {0x21D2, Cls::rel}},
        {"Leftarrow", {0x21D0, Cls::rel}}, {"Leftrightarrow", {0x21D4, Cls::rel}}, {"implies", {0x27F9, Cls::rel}},
        {"iff", {0x27FA, Cls::rel}}, {"mapsto", {0x21A6, Cls::rel}}, {"uparrow", {0x2191, Cls::rel}},
        {"downarrow", {0x2193, Cls::rel}}, {"perp", {0x22A5, Cls::rel}}, {"parallel", {0x2225, Cls::rel}},
        {"mid", {0x2223, Cls::rel}},
        // Ordinary symbols
        {"infty", {0x221E, Cls::ord}}, {"partial", {0x2202, Cls::ord}}, {"nabla", {0x2207, Cls::ord}},
        {"forall", {0x2200, Cls::ord}}, {"exists", {0x2203, Cls::ord}}, {"emptyset", {0x2205, Cls::ord}},
        {"varnothing", {0x2205, Cls::ord}}, {"angle", {0x2220, Cls::ord}}, {"triangle", {0x25B3, Cls::ord}},
        {"prime", {0x2032, Cls::ord}}, {"ell", {0x2113, Cls::ord}}, {"hbar", {0x210F, Cls::ord}},
        {"Re", {0x211C, Cls::ord}}, {"Im", {0x2111, Cls::ord}}, {"aleph", {0x2135, Cls::ord}},
        {"neg", {0xAC, Cls::ord}}, {"lnot", {0xAC, Cls::ord}}, {"degree", {0xB0, Cls::ord}},
        {"vert", {0x7C, Cls::ord}}, {"Vert", {0x2016, Cls::ord}}, {"backslash", {0x5C, Cls::ord}},
        {"ldots", {0x2026, Cls::inner}}, {"dots", {0x2026, Cls::inner}}, {"cdots", {0x22EF, Cls::inner}},
        {"vdots", {0x22EE, Cls::ord}},
        // Delimiters
        {"langle", {0x27E8, Cls::open}}, {"rangle", {0x27E9, Cls::close}}, {"lfloor", {0x230A, Cls::open}},
        {"rfloor", {0x230B, Cls::close}}, {"lceil", {0x2308, Cls::open}}, {"rceil", {0x2309, Cls::close}},
        {"lvert", {0x7C, Cls::open}}, {"rvert", {0x7C, Cls::close}}, {"lVert", {0x2016, Cls::open}},
        {"rVert", {0x2016, Cls::close}}, {"lbrace", {0x7B, Cls::open}}, {"rbrace", {0x7D, Cls::close}},
        // Large operators (inline: their text size, limits as scripts)
        {"sum", {0x2211, Cls::op}}, {"prod", {0x220F, Cls::op}}, {"coprod", {0x2210, Cls::op}},
        {"int", {0x222B, Cls::op}}, {"iint", {0x222C, Cls::op}}, {"oint", {0x222E, Cls::op}},
        {"bigcup", {0x22C3, Cls::op}}, {"bigcap", {0x22C2, Cls::op}},
    };
    return table;
}

// These names become upright words of class op, so "\sin x" gets a thin space before the x.
// Limits, as in \lim_{x}, are set like ordinary scripts.
bool isFunctionName(const std::string& name)
{
    static const char* names[] = {"sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh",
                                  "cosh", "tanh", "log", "ln", "lg", "exp", "lim", "max", "min", "sup", "inf",
                                  "det", "gcd", "deg", "dim", "ker", "arg"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// Combining accents placed over their argument.
std::optional<char32_t> accentFor(const std::string& name)
{
    // The wide names share the character of the plain ones, since Layout::accent picks a width to
    // suit the argument in both cases.
    static const std::unordered_map<std::string, char32_t> accents = {
        {"hat", 0x302}, {"widehat", 0x302}, {"bar", 0x304}, {"vec", 0x20D7}, {"dot", 0x307}, {"ddot", 0x308},
        {"tilde", 0x303}, {"widetilde", 0x303}, {"check", 0x30C}, {"acute", 0x301}, {"grave", 0x300},
        {"breve", 0x306}, {"mathring", 0x30A},
    };
    const auto it = accents.find(name);
    return it == accents.end() ? std::nullopt : std::optional(it->second);
}

// Class of a character that was typed directly instead of through a command. What is not listed is
// ordinary, which takes in letters, digits, '|' and '/'.
Cls classOf(char32_t c)
{
    switch (c) {
    case '+': case '-': case '*': return Cls::bin;
    case '=': case '<': case '>': case ':': return Cls::rel;
    case ',': case ';': return Cls::punct;
    case '(': case '[': return Cls::open;
    case ')': case ']': case '!': case '?': return Cls::close;
    case 0xD7: case 0xF7: case 0xB1: case 0xB7: case 0x2213: case 0x22C5: case 0x2212: case 0x2218: return Cls::bin;
    case 0x2264: case 0x2265: case 0x2260: case 0x2248: case 0x2261: case 0x2192: case 0x2190: case 0x21D2:
    case 0x21D4: case 0x2208: case 0x223C: case 0x221D: return Cls::rel;
    default: return Cls::ord;
    }
}

// ---- Parse tree ------------------------------------------------------------------------------

struct Node;
using List = std::vector<Node>;

// One struct serves all kinds of node, and kind decides which fields count. A null child means
// that the part is absent; an empty list is a part that is there and holds nothing. Copying a Node
// shares its children, so a change made to them through one copy shows in the other.
struct Node {
    enum class Kind { glyph, text, group, scripts, fraction, root, fenced, space, accent, overline, underline };
    Kind kind = Kind::glyph;
    Cls cls = Cls::ord;
    char32_t ch = 0;                // glyph: the character; accent: the accent; fenced: left delimiter
    char32_t ch2 = 0;               // fenced: right delimiter
    Alphabet alphabet = Alphabet::math;
    std::u32string text;            // text and function names
    qreal amount = 0;               // space, in mu (1/18 em)
    bool rule = true;               // fraction: false for \binom
    bool display = false;           // fraction: \dfrac
    std::shared_ptr<List> a, b, c;  // group/base/numerator/body; sup/denominator/degree; sub
};

// End marks for parseList that stand for \right and for the ] of a root's degree. They lie above
// U+10FFFF, the last code point, so no character can be mistaken for them.
constexpr char32_t rightMarker = 0x110000;
constexpr char32_t bracketMarker = 0x110001;

// Recursive descent over the code points with i_ as the one cursor. A method starts at i_ and
// leaves it just after what it consumed, so the order of the calls must follow the order of the
// text. Errors are thrown, not returned, and nothing here needs the font.
class Parser {
public:
    explicit Parser(std::u32string s) : s_(std::move(s)) {}

    List parseAll()
    {
        List list = parseList(0);
        if (i_ != s_.size())
            throw TypesetError("unexpected text");
        return list;
    }

private:
    [[noreturn]] static void fail(const char* why) { throw TypesetError(why); }
    bool atEnd() const { return i_ >= s_.size(); }
    // Spaces typed in math are dropped, so "a b" and "ab" give the same tree. Visible space comes
    // from commands such as \quad, or from the contents of a text argument, which are read without
    // this.
    void skipSpaces()
    {
        while (!atEnd() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    static bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    std::string readCommandName()
    {
        // After the backslash: a run of letters, or one other character.
        if (atEnd())
            fail("lone backslash");
        std::string name;
        // The run stops at the first character that is no letter: "\alpha2" is alpha followed by a
        // 2.
        if (isLetter(s_[i_])) {
            while (!atEnd() && isLetter(s_[i_]))
                name += char(s_[i_++]);
        } else {
            const char32_t c = s_[i_++];
            // Keeps the cast to char below free of loss.
            if (c >= 128)
                fail("unknown command");
            name = std::string(1, char(c));
        }
        return name;
    }

    // Reads items up to the given end: 0 for the end of the text, '}' for a group whose opening
    // brace the caller has passed, or one of the two markers. The end itself is consumed. Running
    // out of text while an end is still due fails, and so does a '}' where another end is due, so
    // a brace can't close a \left or a root's bracket.
    List parseList(char32_t until)
    {
        List list;
        for (;;) {
            skipSpaces();
            if (atEnd()) {
                if (until)
                    fail("unclosed group");
                return list;
            }
            const char32_t c = s_[i_];
            if (c == '}') {
                if (until != '}')
                    fail("unmatched }");
                ++i_;
                return list;
            }
            // Elsewhere a ']' is an ordinary closing delimiter, so "[0,1]" parses as plain
            // characters. Inside braces the list waits for '}', so \sqrt[{[n]}]{x} has [n] as its
            // degree.
            if (c == ']' && until == bracketMarker) {
                ++i_;
                return list;
            }
            if (c == '{') {
                ++i_;
                Node group;
                group.kind = Node::Kind::group;
                group.a = std::make_shared<List>(parseList('}'));
                list.push_back(std::move(group));
                continue;
            }
            if (c == '^' || c == '_') {
                ++i_;
                attachScript(list, c == '^', parseArgument());
                continue;
            }
            if (c == '\'') {
                ++i_;
                // A prime fills the superscript slot of the item before it, as '^' would, so f'_1
                // ends up with both scripts on the f.
                Node prime;
                prime.ch = 0x2032;
                attachScript(list, true, List{prime});
                continue;
            }
            if (c == '\\') {
                ++i_;
                const std::string name = readCommandName();
                // The delimiter after \right is left unread; command() reads it once it has the
                // body back.
                if (name == "right") {
                    if (until != rightMarker)
                        fail("\\right without \\left");
                    return list;
                }
                command(name, list);
                continue;
            }
            if (c == '&' || c == '#' || c == '$' || c == '%' || c == '~')
                fail("character outside the subset");
            ++i_;
            Node glyph;
            // The hyphen and the asterisk are drawn as U+2212 and U+2217, but the class is looked
            // up by the typed character, because classOf lists no U+2217.
            glyph.ch = c == '-' ? 0x2212 : c == '*' ? 0x2217 : c;
            glyph.cls = classOf(c);
            list.push_back(glyph);
        }
    }

    // Wraps the last item in a scripts node, or adds to the scripts node that is already there. In
    // x_1^2 the '_' wraps the x, and the '^' finds that node and fills its other slot, so x^2_1
    // gives the same tree. A slot that is already filled, as in x^1^2, fails. With nothing before
    // it, the script gets an empty base.
    static void attachScript(List& list, bool sup, List script)
    {
        if (list.empty() || list.back().kind != Node::Kind::scripts) {
            Node scripts;
            scripts.kind = Node::Kind::scripts;
            scripts.a = std::make_shared<List>();
            if (!list.empty()) {
                scripts.a->push_back(std::move(list.back()));
                list.pop_back();
            }
            list.push_back(std::move(scripts));
        }
        Node& s = list.back();
        std::shared_ptr<List>& slot = sup ? s.b : s.c;
        if (slot)
            fail("double script");
        slot = std::make_shared<List>(std::move(script));
    }

    // One argument: a group, one command with its own arguments, or one character.
    List parseArgument()
    {
        skipSpaces();
        if (atEnd())
            fail("missing argument");
        const char32_t c = s_[i_];
        if (c == '{') {
            ++i_;
            return parseList('}');
        }
        if (c == '}' || c == '^' || c == '_' || c == '&' || c == '#' || c == '$' || c == '%' || c == '~')
            fail("missing argument");
        List list;
        if (c == '\\') {
            ++i_;
            const std::string name = readCommandName();
            // As a bare argument these are refused; within braces, as in x^{\left(a\right)}, they
            // go through parseList and work.
            if (name == "right" || name == "left")
                fail("delimiter as argument");
            command(name, list);
            return list;
        }
        // One character is taken and no more: \frac12 is 1 over 2, and in x^12 just the 1 is
        // raised.
        ++i_;
        Node glyph;
        glyph.ch = c == '-' ? 0x2212 : c == '*' ? 0x2217 : c;
        glyph.cls = classOf(c);
        list.push_back(glyph);
        return list;
    }

    // Reads what follows \left or \right and returns its character, or 0 for '.', the invisible
    // delimiter. Of the symbol table, the opening and closing entries and the three names tested
    // below are accepted, so \left\alpha fails. The two sides are not compared, which allows
    // \left[0,1\right).
    char32_t parseDelimiter()
    {
        skipSpaces();
        if (atEnd())
            fail("missing delimiter");
        const char32_t c = s_[i_++];
        switch (c) {
        case '(': case ')': case '[': case ']': case '|': case '/': return c;
        case '.': return 0;
        case '<': return 0x27E8;
        case '>': return 0x27E9;
        case '\\': {
            const std::string name = readCommandName();
            if (name == "{" || name == "lbrace")
                return '{';
            if (name == "}" || name == "rbrace")
                return '}';
            if (name == "|")
                return 0x2016;
            const auto it = symbols().find(name);
            if (it != symbols().end() && (it->second.cls == Cls::open || it->second.cls == Cls::close ||
                                           name == "vert" || name == "Vert" || name == "backslash"))
                return it->second.c;
            fail("unknown delimiter");
        }
        default: fail("unknown delimiter");
        }
    }

    // Raw text up to the closing brace of a text argument.
    std::u32string parseTextArgument()
    {
        skipSpaces();
        if (atEnd() || s_[i_] != '{')
            fail("text needs braces");
        ++i_;
        std::u32string text;
        // Inner braces are counted and dropped, so {a{b}c} gives "abc" and ends at the last brace.
        // An escaped brace is text and leaves the count alone. Spaces are kept here, and line
        // breaks and tabs become spaces.
        int depth = 0;
        while (!atEnd()) {
            const char32_t c = s_[i_++];
            if (c == '\\') {
                if (atEnd())
                    fail("lone backslash");
                const char32_t e = s_[i_++];
                if (e == '{' || e == '}' || e == '$' || e == '%' || e == '_' || e == '&' || e == '#' || e == ' ')
                    text += e;
                else
                    fail("command in text");
                continue;
            }
            if (c == '{') {
                ++depth;
                continue;
            }
            if (c == '}') {
                if (depth == 0)
                    return text;
                --depth;
                continue;
            }
            if (c == '$' || c == '#' || c == '%' || c == '~' || c == '&' || c == '^' || c == '_')
                fail("character outside the subset");
            text += (c == '\n' || c == '\r' || c == '\t') ? U' ' : c;
        }
        fail("unclosed text");
    }

    // Sets the alphabet of the glyphs in a finished subtree that have none yet. Inner commands
    // have already run by then, so their choice stands: in \mathbf{a\mathrm{b}} the a turns bold
    // and the b stays upright. Text nodes carry their own alphabet and are left as they are.
    static void applyAlphabet(List& list, Alphabet alphabet)
    {
        for (Node& n : list) {
            if (n.kind == Node::Kind::glyph && n.alphabet == Alphabet::math)
                n.alphabet = alphabet;
            for (auto* child : {&n.a, &n.b, &n.c})
                if (*child)
                    applyAlphabet(**child, alphabet);
        }
    }

    // Appends the node of a command whose name has just been read, taking its arguments from i_
    // onwards. The style switches append nothing, so list can come back unchanged. \right is no
    // command here, because both callers deal with it first.
    void command(const std::string& name, List& list)
    {
        Node node;
        if (const auto it = symbols().find(name); it != symbols().end()) {
            node.ch = it->second.c;
            node.cls = it->second.cls;
            if (name == "lbrace" || name == "rbrace")
                node.alphabet = Alphabet::upright;
            list.push_back(node);
            return;
        }
        if (name.size() == 1 && !isLetter(char32_t(name[0]))) {
            switch (name[0]) {
            case '{': node.ch = '{'; node.cls = Cls::open; break;
            case '}': node.ch = '}'; node.cls = Cls::close; break;
            case '$': case '%': case '#': case '&': case '_': node.ch = char32_t(name[0]); break;
            case '|': node.ch = 0x2016; break;
            case ',': node.kind = Node::Kind::space; node.amount = 3; break;
            case ':': case '>': node.kind = Node::Kind::space; node.amount = 4; break;
            case ';': node.kind = Node::Kind::space; node.amount = 5; break;
            // A negative width moves what follows back, by 3/18 em.
            case '!': node.kind = Node::Kind::space; node.amount = -3; break;
            case ' ': node.kind = Node::Kind::space; node.amount = 6; break;
            default: fail("unknown command");
            }
            list.push_back(node);
            return;
        }
        if (name == "quad" || name == "qquad") {
            node.kind = Node::Kind::space;
            node.amount = name == "quad" ? 18 : 36;
        } else if (name == "frac" || name == "tfrac" || name == "dfrac" || name == "cfrac" || name == "binom" ||
                   name == "tbinom" || name == "dbinom") {
            node.kind = Node::Kind::fraction;
            node.cls = Cls::inner;
            node.display = name == "dfrac" || name == "cfrac" || name == "dbinom";
            node.rule = name.find("binom") == std::string::npos;
            // Both calls move i_, so the numerator must be read before the denominator.
            node.a = std::make_shared<List>(parseArgument());
            node.b = std::make_shared<List>(parseArgument());
            if (!node.rule) {
                // A binomial is the ruleless fraction between parentheses.
                Node fenced;
                fenced.kind = Node::Kind::fenced;
                fenced.cls = Cls::inner;
                fenced.ch = '(';
                fenced.ch2 = ')';
                fenced.a = std::make_shared<List>(List{node});
                list.push_back(std::move(fenced));
                return;
            }
        } else if (name == "sqrt") {
            node.kind = Node::Kind::root;
            skipSpaces();
            // The degree is optional and precedes the argument. Without it b stays null, which
            // Layout::root tests for.
            if (!atEnd() && s_[i_] == '[') {
                ++i_;
                node.b = std::make_shared<List>(parseList(bracketMarker));
            }
            node.a = std::make_shared<List>(parseArgument());
        } else if (name == "left") {
            node.kind = Node::Kind::fenced;
            node.cls = Cls::inner;
            // These steps follow the text: the left delimiter, the body, during which \right is
            // consumed, and then the right delimiter.
            node.ch = parseDelimiter();
            node.a = std::make_shared<List>(parseList(rightMarker));
            node.ch2 = parseDelimiter();
        } else if (name == "mathrm" || name == "mathit" || name == "mathbf" || name == "mathbb" || name == "boldsymbol") {
            // As a group the argument is one item to whatever follows, so in \mathbf{ab}^2 the 2
            // belongs to both letters.
            node.kind = Node::Kind::group;
            node.a = std::make_shared<List>(parseArgument());
            applyAlphabet(*node.a, name == "mathrm"   ? Alphabet::upright
                                   : name == "mathit" ? Alphabet::italic
                                   : name == "mathbb" ? Alphabet::doubleStruck
                                                      : Alphabet::bold);
        } else if (name == "text" || name == "textrm" || name == "textnormal" || name == "mbox" || name == "textup") {
            node.kind = Node::Kind::text;
            node.alphabet = Alphabet::upright;
            node.text = parseTextArgument();
        } else if (name == "textit") {
            node.kind = Node::Kind::text;
            node.alphabet = Alphabet::italic;
            node.text = parseTextArgument();
        } else if (name == "textbf") {
            node.kind = Node::Kind::text;
            node.alphabet = Alphabet::bold;
            node.text = parseTextArgument();
        } else if (name == "operatorname") {
            node.kind = Node::Kind::text;
            node.cls = Cls::op;
            node.alphabet = Alphabet::upright;
            node.text = parseTextArgument();
        } else if (isFunctionName(name)) {
            node.kind = Node::Kind::text;
            node.cls = Cls::op;
            node.alphabet = Alphabet::upright;
            // The names are ASCII, so widening each char gives its code point.
            node.text = std::u32string(name.begin(), name.end());
        } else if (name == "bmod") {
            node.kind = Node::Kind::text;
            node.cls = Cls::bin;
            node.alphabet = Alphabet::upright;
            node.text = U"mod";
        } else if (const auto accent = accentFor(name)) {
            node.kind = Node::Kind::accent;
            node.ch = *accent;
            node.a = std::make_shared<List>(parseArgument());
        } else if (name == "overline" || name == "underline") {
            node.kind = name == "overline" ? Node::Kind::overline : Node::Kind::underline;
            node.a = std::make_shared<List>(parseArgument());
        } else if (name == "displaystyle" || name == "textstyle") {
            return; // inline formulas keep the text style
        } else {
            fail("unknown command");
        }
        list.push_back(std::move(node));
    }

    std::u32string s_;
    size_t i_ = 0;
};

// ---- Layout ----------------------------------------------------------------------------------

struct Box {
    // The baseline is at y = 0 and y grows downward, while ascent and descent are positive
    // distances up and down from it.
    QList<QPainterPath> pieces;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    // Room for the slant at the top right of a glyph; scripts() moves a superscript to the right
    // by it.
    qreal italic = 0;
    // Lets scripts() tell a lone character, which gets the font's plain shifts, from a larger
    // base, whose height and depth count.
    bool singleGlyph = false;
    std::optional<qreal> topAccent; // x of a single glyph's accent attachment

    // Copies the shapes of other, shifted, and grows the vertical extents to hold them. A negative
    // dy raises: an ascent of 5 at dy -3 reaches 8. The width is left to the caller, since padding
    // and overlap differ from one construct to the next.
    void add(const Box& other, qreal dx, qreal dy)
    {
        for (const QPainterPath& p : other.pieces)
            pieces.append(p.translated(dx, dy));
        ascent = std::max(ascent, other.ascent - dy);
        descent = std::max(descent, other.descent + dy);
    }
    // Takes the rectangle in the box's own coordinates, so a rule above the baseline has a
    // negative top. Like add(), it leaves the width alone.
    void addRule(const QRectF& r)
    {
        QPainterPath p;
        p.addRect(r);
        pieces.append(p);
        ascent = std::max(ascent, -r.top());
        descent = std::max(descent, r.bottom());
    }
};

// Passed by value down the tree. script() stops at level 2, so deeper nesting gets no smaller, and
// a cramped style stays cramped in its scripts. The effect of cramped is the choice of superscript
// shift in scripts().
struct Style {
    int level = 0; // 0 text, 1 script, 2 script-script
    bool cramped = false;
    Style script() const { return {std::min(level + 1, 2), cramped}; }
    Style crampedStyle() const { return {level, true}; }
};

// Builds boxes from the inside out. list() sets siblings side by side and calls node() for each;
// the method node() picks calls list() again for the children, with the style that suits their
// place, and assembles the results. The caller must hold fontMutex, because ensureGlyph writes to
// the caches of the shared font.
class Layout {
public:
    Layout(FontData& font, qreal pointSize) : f_(font), pointSize_(pointSize) {}

    // Goes over the nodes three times: it lays each one out, settles the classes, then places the
    // boxes with the space their classes call for. Explicit spaces have no class and are looked
    // past when two atoms are compared, so "a\,=b" gets both the 3 mu of the command and the space
    // before a relation.
    Box list(const List& nodes, Style style)
    {
        struct Item {
            Box box;
            std::optional<Cls> cls; // absent for spaces
        };
        std::vector<Item> items;
        for (const Node& n : nodes) {
            if (n.kind == Node::Kind::space) {
                Box space;
                space.width = n.amount * em(style) / 18;
                items.push_back({space, std::nullopt});
                continue;
            }
            items.push_back({node(n, style), nodeClass(n)});
        }
        // A binary operator without an operand on its left, or before a relation, a closing
        // delimiter or punctuation, is ordinary.
        std::optional<size_t> previous;
        for (size_t k = 0; k < items.size(); ++k) {
            if (!items[k].cls)
                continue;
            Cls& c = *items[k].cls;
            if (c == Cls::bin) {
                // In "a+-b" the + follows an operand and stays binary. The - follows a binary
                // operator, turns ordinary and so sits close to the b. Classes change in place,
                // and later items see the outcome.
                const std::optional<Cls> p = previous ? items[*previous].cls : std::nullopt;
                if (!p || *p == Cls::bin || *p == Cls::op || *p == Cls::rel || *p == Cls::open || *p == Cls::punct)
                    c = Cls::ord;
            } else if ((c == Cls::rel || c == Cls::close || c == Cls::punct) && previous &&
                       items[*previous].cls == Cls::bin) {
                // Whether an operator has an operand on its right shows only at the next atom, so
                // the previous one is corrected here: the + in "(a+)" turns ordinary when the )
                // comes by.
                items[*previous].cls = Cls::ord;
            }
            previous = k;
        }
        // The end of the list is no operand either, as in "a+".
        if (previous && items[*previous].cls == Cls::bin)
            items[*previous].cls = Cls::ord;

        Box result;
        qreal x = 0;
        std::optional<Cls> left;
        for (const Item& item : items) {
            if (item.cls) {
                if (left)
                    x += spacing(*left, *item.cls, style);
                left = item.cls;
            }
            result.add(item.box, x, 0);
            x += item.box.width;
        }
        result.width = x;
        // A list of one glyph passes on that glyph's traits, so {x}^2 is set like x^2 and an
        // accent over {x} still finds its attachment point.
        if (items.size() == 1 && items[0].box.singleGlyph) {
            result.singleGlyph = true;
            result.italic = items[0].box.italic;
            result.topAccent = items[0].box.topAccent;
        }
        return result;
    }

private:
    // One em in points: at 10 points with a script scale of 0.7, level 1 gives 7.
    qreal em(Style s) const
    {
        return pointSize_ * (s.level == 0 ? 1.0 : s.level == 1 ? f_.scriptScale : f_.scriptScriptScale);
    }
    // Converts a font constant to points: 250 units, at 1000 units per em and 10 points, make 2.5.
    qreal constant(Constant c, Style s) const { return f_.constants[size_t(c)] * em(s) / f_.unitsPerEm; }
    qreal units(qreal designUnits, Style s) const { return designUnits * em(s) / f_.unitsPerEm; }

    // A scripted item keeps the class of its single base, so \sum_i is spaced like \sum. Groups,
    // roots, accents and bars are ordinary whatever they hold, so a{=}b gets no space around the
    // sign.
    static Cls nodeClass(const Node& n)
    {
        if (n.kind == Node::Kind::scripts)
            return n.a && n.a->size() == 1 ? nodeClass(n.a->front()) : Cls::ord;
        if (n.kind == Node::Kind::glyph || n.kind == Node::Kind::text || n.kind == Node::Kind::fraction ||
            n.kind == Node::Kind::fenced)
            return n.cls;
        return Cls::ord;
    }

    // Space between two atoms, from the table of TeX (thin 3, medium 4, thick 5 mu; the
    // parenthesised entries of that table are left out in script styles).
    qreal spacing(Cls left, Cls right, Style style) const
    {
        // Rows are the left class and columns the right one, both in the order of Cls, which must
        // stay the same. 1, 2 and 3 stand for thin, medium and thick, and a minus sign marks an
        // entry that disappears in scripts. In a+b both sides of the + have -2: 4 mu in text,
        // nothing in an exponent.
        static const int table[8][8] = {
            // ord op  bin  rel  open close punct inner
            {0, 1, -2, -3, 0, 0, 0, -1},      // ord
            {1, 1, 0, -3, 0, 0, 0, -1},       // op
            {-2, -2, 0, 0, -2, 0, 0, -2},     // bin
            {-3, -3, 0, 0, -3, 0, 0, -3},     // rel
            {0, 0, 0, 0, 0, 0, 0, 0},         // open
            {0, 1, -2, -3, 0, 0, 0, -1},      // close
            {-1, -1, 0, -1, -1, -1, -1, -1},  // punct
            {-1, 1, -2, -3, -1, 0, -1, -1},   // inner
        };
        const int v = table[int(left)][int(right)];
        if (v == 0 || (v < 0 && style.level > 0))
            return 0;
        static const qreal mu[] = {0, 3, 4, 5};
        return mu[std::abs(v)] * em(style) / 18;
    }

    // Moves a character to the Unicode block of its alphabet by its distance from the first
    // letter: bold B is 0x1D400 + 1. A character for which the alphabet has no rule comes back
    // unchanged, so digits and capital Greek stay upright in the math alphabet.
    char32_t mapped(char32_t c, Alphabet alphabet) const
    {
        const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
        const bool greek = c >= 0x3B1 && c <= 0x3C9;
        switch (alphabet) {
        case Alphabet::upright: return c;
        case Alphabet::bold:
            if (upper) return 0x1D400 + (c - 'A');
            if (lower) return 0x1D41A + (c - 'a');
            if (digit) return 0x1D7CE + (c - '0');
            return c;
        case Alphabet::doubleStruck:
            if (upper) {
                switch (c) {
                // The double-struck forms of these seven lie outside the block, where their places
                // are unassigned, so the offset would lead to no character.
                case 'C': return 0x2102; case 'H': return 0x210D; case 'N': return 0x2115; case 'P': return 0x2119;
                case 'Q': return 0x211A; case 'R': return 0x211D; case 'Z': return 0x2124;
                default: return 0x1D538 + (c - 'A');
                }
            }
            if (lower) return 0x1D552 + (c - 'a');
            if (digit) return 0x1D7D8 + (c - '0');
            return c;
        case Alphabet::math:
        case Alphabet::italic:
            // The italic h is U+210E and its place in the block is unassigned, so this test has to
            // come before the one for lowercase letters.
            if (c == 'h') return 0x210E;
            if (upper) return 0x1D434 + (c - 'A');
            if (lower) return 0x1D44E + (c - 'a');
            // The block keeps the order of the Greek letters: omega lies 24 places after alpha and
            // becomes 0x1D714. The variant forms handled below are not in that run and are mapped
            // one by one.
            if (greek) return 0x1D6FC + (c - 0x3B1);
            switch (c) {
            case 0x3F5: return 0x1D716; case 0x3D1: return 0x1D717; case 0x3D5: return 0x1D719;
            case 0x3F1: return 0x1D71A; case 0x3D6: return 0x1D71B;
            default: return c;
            }
        }
        return c;
    }

    // Throws instead of letting glyph 0, a font's sign for a missing character, into the formula.
    quint16 glyph(char32_t c) const
    {
        const quint16 g = glyphFor(f_, c);
        if (!g)
            throw TypesetError("no symbol for a character");
        return g;
    }

    // Reads a glyph from the font once and keeps it in design units. Only paths is tested, so the
    // three maps must be filled together. A glyph for which Qt gives no advance gets width 0.
    void ensureGlyph(quint16 g)
    {
        if (f_.paths.contains(g))
            return;
        f_.paths.insert(g, f_.raw.pathForGlyph(g));
        f_.bounds.insert(g, f_.raw.boundingRect(g));
        const QList<QPointF> advance = f_.raw.advancesForGlyphIndexes(QList<quint32>{g});
        f_.advances.insert(g, advance.isEmpty() ? 0 : advance[0].x());
    }

    // Scales the cached shape and measures to points for the style. The ink's top is negative
    // above the baseline. The clamps keep both extents from going below 0 when the ink lies wholly
    // on one side of the baseline: a minus sign has descent 0.
    Box glyphBox(quint16 g, Style style)
    {
        ensureGlyph(g);
        const qreal scale = em(style) / f_.unitsPerEm;
        Box b;
        b.pieces.append(f_.paths.value(g) * QTransform::fromScale(scale, scale));
        const QRectF ink = f_.bounds.value(g);
        b.width = f_.advances.value(g) * scale;
        b.ascent = std::max<qreal>(0, -ink.top() * scale);
        b.descent = std::max<qreal>(0, ink.bottom() * scale);
        b.italic = f_.italics.value(g, 0) * scale;
        b.singleGlyph = true;
        if (f_.topAccents.contains(g))
            b.topAccent = f_.topAccents.value(g) * scale;
        return b;
    }

    // The ink rectangle in points without the clamps of glyphBox. Aligning a delimiter, a radical
    // or an accent needs where the ink really lies, not its reach from the baseline.
    QRectF inkBounds(quint16 g, Style style)
    {
        ensureGlyph(g);
        const qreal scale = em(style) / f_.unitsPerEm;
        const QRectF r = f_.bounds.value(g);
        return QRectF(r.left() * scale, r.top() * scale, r.width() * scale, r.height() * scale);
    }

    // The smallest variant of at least `size` points (height or width), else the largest.
    quint16 variant(quint16 g, qreal size, bool vertical, Style style)
    {
        // Taking the first variant that fits gives the smallest, because fonts list them by
        // growing size. A glyph without variants is returned as it is, whatever size was asked
        // for.
        const auto& table = vertical ? f_.vertical : f_.horizontal;
        const auto it = table.find(g);
        if (it == table.end() || it->isEmpty())
            return g;
        for (const Variant& v : *it)
            if (units(v.advance, style) >= size)
                return v.glyph;
        return it->back().glyph;
    }

    Box node(const Node& n, Style style)
    {
        switch (n.kind) {
        // Alphabets are applied here and in text(); delimiters, radicals and accents are looked up
        // by their own character.
        case Node::Kind::glyph: return glyphBox(glyph(mapped(n.ch, n.alphabet)), style);
        case Node::Kind::group: return list(*n.a, style);
        case Node::Kind::text: return text(n, style);
        case Node::Kind::scripts: return scripts(n, style);
        case Node::Kind::fraction: return fraction(n, style);
        case Node::Kind::root: return root(n, style);
        case Node::Kind::fenced: return fenced(n, style);
        case Node::Kind::accent: return accent(n, style);
        case Node::Kind::overline:
        case Node::Kind::underline: return bar(n, style);
        // list(), the one caller, has already turned spaces into widths.
        case Node::Kind::space: break;
        }
        return {};
    }

    Box text(const Node& n, Style style)
    {
        Box b;
        qreal x = 0;
        // Glyphs follow each other at their advance widths. A space adds width without a shape:
        // that of the font's space, or a third of an em if the font has none. The result is not
        // marked as a single glyph, so scripts on \sin, or even on \text{a}, go by the height of
        // the word.
        for (char32_t c : n.text) {
            if (c == ' ') {
                const quint16 space = glyphFor(f_, U' ');
                ensureGlyph(space);
                x += space ? f_.advances.value(space) * em(style) / f_.unitsPerEm : em(style) / 3;
                continue;
            }
            const Box g = glyphBox(glyph(mapped(c, n.alphabet)), style);
            b.add(g, x, 0);
            x += g.width;
        }
        b.width = x;
        return b;
    }

    // Sets the scripts beside the base. u is how far the superscript's baseline goes up and v how
    // far the subscript's goes down. Both start at the font's standard shift and grow where a
    // limit asks for it, and then the pair is moved apart if the two come too close.
    Box scripts(const Node& n, Style style)
    {
        Box base = n.a ? list(*n.a, style) : Box();
        const bool charBase = base.singleGlyph;
        const Style scriptStyle = style.script();
        Box result = base;
        result.singleGlyph = false;
        std::optional<Box> sup, sub;
        if (n.b)
            sup = list(*n.b, scriptStyle);
        if (n.c)
            sub = list(*n.c, scriptStyle.crampedStyle());

        qreal u = 0, v = 0;
        if (sup) {
            u = constant(style.cramped ? superscriptShiftUpCramped : superscriptShiftUp, style);
            // On a base that is more than one character the superscript stays near its top: with
            // an ascent of 12 and a drop of 2.5 it goes up by at least 9.5.
            if (!charBase)
                u = std::max(u, base.ascent - constant(superscriptBaselineDropMax, style));
            // Keeps the bottom of a deep superscript at the font's minimum height: a descent of 2
            // with a minimum of 1 needs a shift of 3.
            u = std::max(u, sup->descent + constant(superscriptBottomMin, style));
        }
        if (sub) {
            // The second value keeps the subscript's top under the font's limit: an ascent of 5
            // with a limit of 3 needs a shift of at least 2.
            v = std::max(constant(subscriptShiftDown, style), sub->ascent - constant(subscriptTopMax, style));
            if (!charBase)
                v = std::max(v, base.descent + constant(subscriptBaselineDropMin, style));
        }
        if (sup && sub) {
            // The room between the superscript's bottom and the subscript's top. Take u 4, v 1.5,
            // a superscript descent of 0.5, a subscript ascent of 4 and a required gap of 2: the
            // gap is 3.5 - 2.5 = 1, so v becomes 2.5. If the superscript's bottom should then
            // reach 4, both move up by 0.5, to u 4.5 and v 2, which leaves the gap at 2.
            const qreal gap = (u - sup->descent) - (sub->ascent - v);
            const qreal minGap = constant(subSuperscriptGapMin, style);
            if (gap < minGap) {
                v += minGap - gap;
                const qreal lift = constant(superscriptBottomMaxWithSubscript, style) - (u - sup->descent);
                if (lift > 0) {
                    u += lift;
                    v -= lift;
                }
            }
        }
        const qreal after = constant(spaceAfterScript, style);
        qreal width = base.width;
        if (sup) {
            // The superscript moves past the slant of the base by the italic correction; the
            // subscript starts at the plain width and so tucks in under it.
            result.add(*sup, base.width + base.italic, -u);
            width = std::max(width, base.width + base.italic + sup->width);
        }
        if (sub) {
            result.add(*sub, base.width, v);
            width = std::max(width, base.width + sub->width);
        }
        result.width = width + after;
        return result;
    }

    Box fraction(const Node& n, Style style)
    {
        // The parts go one size down unless the command asked for display size. In a script, that
        // makes an ordinary fraction script-script.
        const Style inner = n.display ? style : style.script();
        const Box num = list(*n.a, inner);
        const Box den = list(*n.b, inner.crampedStyle());
        const qreal axis = constant(axisHeight, style);
        qreal shiftUp, shiftDown;
        const qreal pad = em(style) * 0.12;
        if (n.rule) {
            const qreal t = constant(fractionRuleThickness, style);
            shiftUp = constant(n.display ? fractionNumeratorDisplayStyleShiftUp : fractionNumeratorShiftUp, style);
            shiftDown = constant(n.display ? fractionDenominatorDisplayStyleShiftDown : fractionDenominatorShiftDown, style);
            const qreal gapUp = constant(n.display ? fractionNumDisplayStyleGapMin : fractionNumeratorGapMin, style);
            const qreal gapDown = constant(n.display ? fractionDenomDisplayStyleGapMin : fractionDenominatorGapMin, style);
            // Each part must clear the rule, which is centred on the axis. With axis 2.5,
            // thickness 0.4, a gap of 0.4 and a numerator descent of 2, the numerator rises at
            // least 2.5 + 0.2 + 0.4 + 2 = 5.1. For the denominator the axis is subtracted, since
            // the rule lies above the baseline from which it is lowered.
            shiftUp = std::max(shiftUp, axis + t / 2 + gapUp + num.descent);
            shiftDown = std::max(shiftDown, den.ascent + gapDown - axis + t / 2);
        } else {
            shiftUp = constant(n.display ? stackTopDisplayStyleShiftUp : stackTopShiftUp, style);
            shiftDown = constant(n.display ? stackBottomDisplayStyleShiftDown : stackBottomShiftDown, style);
            const qreal gap = (shiftUp - num.descent) - (den.ascent - shiftDown);
            const qreal minGap = constant(n.display ? stackDisplayStyleGapMin : stackGapMin, style);
            if (gap < minGap) {
                // With no rule to clear, the distance between the parts is what counts, and the
                // shortage is split evenly: a gap of 1 where 3 is needed moves each part by 1.
                shiftUp += (minGap - gap) / 2;
                shiftDown += (minGap - gap) / 2;
            }
        }
        // The wider part sets the length of the rule and the narrower one is centred on it. pad
        // leaves room at both ends, so the rule does not run into its neighbours.
        const qreal inside = std::max(num.width, den.width);
        Box b;
        b.add(num, pad + (inside - num.width) / 2, -shiftUp);
        b.add(den, pad + (inside - den.width) / 2, shiftDown);
        if (n.rule) {
            const qreal t = constant(fractionRuleThickness, style);
            b.addRule(QRectF(pad, -axis - t / 2, inside, t));
        }
        b.width = inside + 2 * pad;
        return b;
    }

    Box root(const Node& n, Style style)
    {
        const Box body = list(*n.a, style.crampedStyle());
        const qreal t = constant(radicalRuleThickness, style);
        qreal gap = constant(radicalVerticalGap, style);
        const quint16 base = glyph(0x221A);
        // The sign has to span the body, the gap above it and the rule, so it can be chosen only
        // after the body has been laid out.
        const quint16 g = variant(base, body.ascent + body.descent + gap + t, true, style);
        const Box sign = glyphBox(g, style);
        const QRectF ink = inkBounds(g, style);
        const qreal signHeight = ink.height();
        const qreal excess = signHeight - (body.ascent + body.descent + gap + t);
        // A sign taller than needed gives half of the surplus to the gap, so the body does not sit
        // at the bottom of it: a need of 10 and a sign of 11 widen the gap by 0.5.
        if (excess > 0)
            gap += excess / 2;
        const qreal top = body.ascent + gap + t; // the rule's top, above the baseline
        // Shift the sign so that its top meets the rule's top.
        const qreal signDy = -top - ink.top();

        Box b;
        qreal x = 0;
        if (n.b && !n.b->empty()) {
            // The degree has script-script size in whatever style the root stands. Its bottom is
            // placed at a fraction of the sign's height: with 0.6 and a sign of 10 points, 6
            // points above the bottom of the sign.
            const Box degree = list(*n.b, Style{2, false});
            const qreal kernBefore = constant(radicalKernBeforeDegree, style);
            const qreal kernAfter = constant(radicalKernAfterDegree, style);
            const qreal signBottom = signDy + ink.bottom();
            const qreal raise = f_.radicalDegreeBottomRaise * signHeight;
            b.add(degree, kernBefore, signBottom - raise - degree.descent);
            // A negative kern after the degree draws the sign back under it. The floor of 0 keeps
            // the sign from starting left of the box when the degree is narrow.
            x = std::max<qreal>(0, kernBefore + degree.width + kernAfter);
        }
        b.add(sign, x, signDy);
        const qreal ruleX = x + sign.width;
        b.addRule(QRectF(ruleX, -top, body.width, t));
        b.add(body, ruleX, 0);
        // Adds the font's clear space above the rule to the height, though nothing is drawn there.
        b.ascent = std::max(b.ascent, top + constant(radicalExtraAscender, style));
        b.width = ruleX + body.width;
        return b;
    }

    Box delimiter(char32_t c, qreal size, Style style)
    {
        // The invisible delimiter of \left. or \right. draws nothing but still takes 0.12 em.
        if (!c) {
            Box none;
            none.width = em(style) * 0.12;
            return none;
        }
        const quint16 g = variant(glyph(c), size, true, style);
        const Box box = glyphBox(g, style);
        const QRectF ink = inkBounds(g, style);
        const qreal axis = constant(axisHeight, style);
        Box centred;
        // Moves the middle of the ink to the axis. With the axis at 2.5 and ink from -11 to 3 the
        // middle is at -4, so the glyph goes down by 1.5 and ends up at -2.5.
        centred.add(box, 0, -axis - (ink.top() + ink.bottom()) / 2);
        centred.width = box.width;
        return centred;
    }

    Box fenced(const Node& n, Style style)
    {
        const Box body = list(*n.a, style);
        const qreal axis = constant(axisHeight, style);
        // Delimiters are centred on the axis, so the body's farther reach from it, up or down,
        // decides their size for both directions.
        const qreal half = std::max(body.ascent - axis, body.descent + axis);
        // The delimiters may fall a little short of the body: they cover at least 90.1% of the
        // height or come within half an em of it, whichever asks more. At 10 points a height of 20
        // asks for 18.02, not 15, and a height of 60 asks for 55, not 54.06.
        const qreal size = std::max(2 * half * 0.901, 2 * half - 0.5 * em(style));
        const Box left = delimiter(n.ch, size, style);
        const Box right = delimiter(n.ch2, size, style);
        Box b;
        b.add(left, 0, 0);
        b.add(body, left.width, 0);
        b.add(right, left.width + body.width, 0);
        b.width = left.width + body.width + right.width;
        return b;
    }

    Box accent(const Node& n, Style style)
    {
        const Box base = list(*n.a, style.crampedStyle());
        const quint16 plain = glyph(n.ch);
        // The accent is the narrowest variant that covers 90% of the base, or the widest there is.
        const quint16 g = variant(plain, base.width * 0.9, false, style);
        const Box mark = glyphBox(g, style);
        const QRectF ink = inkBounds(g, style);
        // Raise the accent by what the base stands above the accent base height.
        const qreal lift = std::max<qreal>(0, base.ascent - constant(accentBaseHeight, style));
        // The attachment points of base and accent are put above each other. For a slanted letter
        // that point lies off the middle, so half the width is used just where the font gives no
        // point, or where the base is more than one glyph.
        const qreal baseAttach = base.topAccent.value_or(base.width / 2);
        const qreal markAttach = mark.topAccent.value_or(ink.center().x());
        Box b = base;
        b.singleGlyph = false;
        b.topAccent.reset();
        b.add(mark, baseAttach - markAttach, -lift);
        // The accent may stick out at the sides without pushing the neighbours away: the width
        // stays that of the base.
        b.width = base.width;
        return b;
    }

    Box bar(const Node& n, Style style)
    {
        const Box base = list(*n.a, style.crampedStyle());
        Box b = base;
        b.singleGlyph = false;
        if (n.kind == Node::Kind::overline) {
            const qreal t = constant(overbarRuleThickness, style);
            // From the base upward come the gap, the rule and then the clear space that is added
            // to the ascent below. The underline mirrors this downward.
            const qreal top = base.ascent + constant(overbarVerticalGap, style) + t;
            b.addRule(QRectF(0, -top, base.width, t));
            b.ascent = std::max(b.ascent, top + constant(overbarExtraAscender, style));
        } else {
            const qreal t = constant(underbarRuleThickness, style);
            const qreal y = base.descent + constant(underbarVerticalGap, style);
            b.addRule(QRectF(0, y, base.width, t));
            b.descent = std::max(b.descent, y + t + constant(underbarExtraDescender, style));
        }
        return b;
    }

    FontData& f_;
    qreal pointSize_;
};

} // namespace

// The first call may read the font from disk, with the lock held; later calls use the outcome,
// whether or not a font was found.
bool fontAvailable()
{
    std::lock_guard lock(fontMutex);
    return font() != nullptr;
}

bool hasSymbol(char32_t c)
{
    std::lock_guard lock(fontMutex);
    FontData* f = font();
    // Without a font the answer is false for each character.
    return f && glyphFor(*f, c) != 0;
}

Formula typeset(const QString& latex, qreal pointSize)
{
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(pointSize > 0) || !std::isfinite(pointSize))
        throw TypesetError("no size");
    const QList<uint> ucs4 = latex.toUcs4();
    std::u32string text(ucs4.begin(), ucs4.end());
    // Parsing needs no font and runs before the lock is taken, so a syntax error is reported even
    // where the font is missing and other threads are not held up by it.
    List nodes = Parser(std::move(text)).parseAll();

    // Held until the return, because layout uses the font pointer throughout and adds to its glyph
    // caches.
    std::lock_guard lock(fontMutex);
    FontData* f = font();
    if (!f)
        throw TypesetError("the math font is missing");
    Layout layout(*f, pointSize);
    const Box box = layout.list(nodes, Style{});
    Formula formula;
    formula.pieces = box.pieces;
    formula.width = box.width;
    formula.ascent = box.ascent;
    formula.descent = box.descent;
    // Refuses a formula with nothing to show: empty text has no width, and \quad alone has width
    // but no height. The negated comparisons catch NaN as well.
    if (!(formula.width > 0) || !(formula.ascent + formula.descent > 0) || !std::isfinite(formula.width) ||
        !std::isfinite(formula.ascent + formula.descent))
        throw TypesetError("empty formula");
    return formula;
}

// An empty path makes loading fail, which stands in for a system without the font. Dropping
// loadedFont drops its glyph caches with it, and the next use loads anew. The lock keeps that from
// happening during a layout.
void setFontFileForTesting(const QString& path)
{
    std::lock_guard lock(fontMutex);
    fontFileOverride = path;
    fontLoaded = false;
    loadedFont.reset();
}

// Clearing fontLoaded makes the next use search the installed paths again, even if an earlier
// search found nothing.
void resetFontFileForTesting()
{
    std::lock_guard lock(fontMutex);
    fontFileOverride.reset();
    fontLoaded = false;
    loadedFont.reset();
}

} // namespace zv::math
