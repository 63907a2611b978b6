// The preview program's limits: which PDFs it accepts, how it sizes their pages, how it finds the
// PDF in a file's preview trailer, the nesting scan, and the order of its attempts.
#include "preview-extension/LegacyProjectPreview.h"
#include "preview-extension/LegacyProjectPreview_p.h"
#include "tests/preview-extension/PreviewExpectations.h"
#include "tests/support/DamagedInputs.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PreviewFixtures.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using LP::Invalid;

namespace {

// A PDF of exactly `size` bytes: a one-page PDF with a comment after its end.
QByteArray pdfOfSize(qsizetype size)
{
    QByteArray pdf = blankPdf(1) + "\n%";
    // The size asked for has to cover the page and the two bytes added above: for a negative count
    // QByteArray makes no filler, and the result comes out longer than asked.
    pdf.append(QByteArray(size - pdf.size(), 'x'));
    return pdf;
}

// A trailer whose PDF member holds this text as it is.
QByteArray trailerWithText(const QByteArray& text)
{
    // Chopping the closing brace reopens the object for one more member. The field constant ends
    // with the opening quote of the value, so only the closing quote and the brace follow the
    // text.
    return previewProjectJson({}).chopped(1) + LP::embeddedField + text + "\"}";
}

} // namespace

TEST(PreviewLimits, DisplayedSizeTurnsAndBoundsThePageBox)
{
    // Rotation counts modulo 360: -90 acts as 270 and 450 as 90, and both swap width and height.
    // The limit includes its bound, so 4000 passes while 4000.01 is refused, in the width or in
    // the height.
    const struct {
        double width, height;
        int rotate;
        std::optional<QSizeF> shown;
    } cases[] = {
        {595, 842, 0, QSizeF(595, 842)},     {595, 842, 90, QSizeF(842, 595)},    {595, 842, 180, QSizeF(595, 842)},
        {595, 842, 270, QSizeF(842, 595)},   {595, 842, -90, QSizeF(842, 595)},   {595, 842, 450, QSizeF(842, 595)},
        {4000, 4000, 0, QSizeF(4000, 4000)}, {4000.01, 100, 0, std::nullopt},     {100, 4000.01, 90, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " turned " << c.rotate);
        const quicklook::PdfDocument document(buildPdf({sizedPage(c.width, c.height, c.rotate)}));
        if (c.shown) {
            const QSizeF shown = LP::displayedSize(document, 0, LP::Limits::standard);
            EXPECT_NEAR(shown.width(), c.shown->width(), 0.001);
            EXPECT_NEAR(shown.height(), c.shown->height(), 0.001);
        } else {
            EXPECT_EQ(invalidCase([&] { LP::displayedSize(document, 0, LP::Limits::standard); }), Invalid::corruptScan);
        }
    }

    // The crop box counts, cut to the media box; a box without area is no box.
    const QByteArray a4 = blankPdf(1, QSizeF(595, 842));
    const quicklook::PdfDocument cropped(withCropBox(a4, 0, QRectF(100, 100, 300, 400)));
    EXPECT_EQ(LP::displayedSize(cropped, 0, LP::Limits::standard), QSizeF(300, 400));
    // Across, the box runs from 500 to 800 but the sheet ends at 595, which leaves 95; in height
    // it runs from 700 to 1100 against 842, which leaves 142.
    const quicklook::PdfDocument overhanging(withCropBox(a4, 0, QRectF(500, 700, 300, 400)));
    EXPECT_EQ(LP::displayedSize(overhanging, 0, LP::Limits::standard), QSizeF(95, 142));
    // The first box has no width, the second lies wholly off the 595 x 842 sheet. Neither falls
    // back to the media box: the page is refused.
    for (const QRectF& box : {QRectF(10, 10, 0, 100), QRectF(1000, 1000, 50, 50)}) {
        const quicklook::PdfDocument empty(withCropBox(a4, 0, box));
        EXPECT_EQ(invalidCase([&] { LP::displayedSize(empty, 0, LP::Limits::standard); }), Invalid::corruptScan);
    }
}

TEST(PreviewLimits, ValidatedPDFAcceptsUnlockedDocumentsOfOneTo512Pages)
{
    PdfOptions dangling;
    dangling.pageTree = PageTreeDamage::danglingFirstKid;
    // A password that is needed refuses the document, encryption alone does not: an empty user
    // password opens it. The page that is too wide is the second one, so measuring just the first
    // would let that file through.
    const struct {
        const char* what;
        QByteArray pdf;
        bool accepted;
    } cases[] = {
        {"one page", blankPdf(1), true},
        {"512 pages", blankPdf(512), true},
        {"513 pages", blankPdf(513), false},
        {"no pages", zeroPages(), false},
        {"locked", lockedPdf(blankPdf(2)), false},
        {"encrypted, empty user password", lockedPdf(blankPdf(2), ""), true},
        {"not a PDF", "GIF89a", false},
        {"a PDF header and nothing else", "%PDF-1.7\n%%EOF\n", false},
        {"a page that is no page", buildPdf({a4Page(), a4Page()}, dangling), false},
        {"a page too wide", buildPdf({a4Page(), sizedPage(4000.01, 800)}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.accepted) {
            const auto document = LP::validatedPDF(c.pdf, LP::Limits::standard);
            EXPECT_GE(document->pageCount(), 1);
        } else {
            EXPECT_EQ(invalidCase([&] { LP::validatedPDF(c.pdf, LP::Limits::standard); }), Invalid::corruptScan);
        }
    }
}

TEST(PreviewLimits, EmbeddedPDFIsTheLastMarkerOfTheTail)
{
    PreviewFiles files;
    const QByteArray first = blankPdf(1), second = blankPdf(2);
    // A small file is read whole; with two PDF members the later one counts.
    const QByteArray once = withPreviewTrailer(previewProjectJson({{first}}), first, plainJpeg(40, 30));
    EXPECT_EQ(LP::embeddedPDF(files.write(once), LP::Limits::standard), first);
    QByteArray twice = withPreviewTrailer(previewProjectJson({{first}}), first);
    twice = withPreviewTrailer(twice, second, plainJpeg(40, 30));
    EXPECT_EQ(LP::embeddedPDF(files.write(twice), LP::Limits::standard), second);

    QByteArray lineBroken = first.toBase64();
    lineBroken.insert(76, '\n');
    // Ten bytes encode to 16 characters ending in two equals signs; without those 14 remain, which
    // is no multiple of four. The text starts with a PDF header, so the missing padding is what
    // gets it refused.
    QByteArray unpadded = QByteArray("%PDF-1.7 x").toBase64();
    unpadded.chop(unpadded.endsWith("==") ? 2 : unpadded.endsWith('=') ? 1 : 0);
    ASSERT_NE(unpadded.size() % 4, 0);
    // Escaped slashes are legal in a JSON string, yet the member is decoded as raw bytes without
    // undoing escapes. The GIF text is valid Base64, so its refusal comes from the decoded bytes.
    const struct {
        const char* what;
        QByteArray file;
    } refused[] = {
        {"no marker", previewProjectJson({{first}})},
        {"no closing quote", previewProjectJson({}).chopped(1) + LP::embeddedField + first.toBase64()},
        {"a line break in the Base64", trailerWithText(lineBroken)},
        {"Base64 without its padding", trailerWithText(unpadded)},
        {"an escaped slash", trailerWithText(first.toBase64() + "\\/\\/")},
        {"not a PDF", trailerWithText(QByteArray("GIF89a plus").toBase64())},
        {"an empty member", trailerWithText("")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(invalidCase([&] { LP::embeddedPDF(files.write(c.file), LP::Limits::standard); }),
                  Invalid::corruptProject);
    }
    // A missing file ends in FileError rather than an Invalid case; invalidCase would report that
    // as nothing, just like a success.
    EXPECT_THROW(LP::embeddedPDF(files.path(QStringLiteral("missing.zervik")), LP::Limits::standard), LP::FileError);
}

TEST(PreviewLimits, EmbeddedPDFHonoursTheOutputLimitAndReadsOnlyTheTail)
{
    PreviewFiles files;
    LP::Limits limits;
    limits.maximumOutputBytes = 3000;
    const QByteArray json = previewProjectJson({});
    EXPECT_EQ(LP::embeddedPDF(files.write(withPreviewTrailer(json, pdfOfSize(3000))), limits), pdfOfSize(3000));
    EXPECT_EQ(invalidCase([&] { LP::embeddedPDF(files.write(withPreviewTrailer(json, pdfOfSize(3001))), limits); }),
              Invalid::corruptProject);

    // The tail is the Base64 of the largest PDF plus 2 MiB: a member further from the end is not seen.
    const QByteArray base64Bound(4 * ((3000 + 2) / 3), 'A');
    auto pushedBack = [&](qsizetype filler) {
        QByteArray file = withPreviewTrailer(json, pdfOfSize(1000)).chopped(1);
        return file + R"(,"notes":")" + QByteArray(filler, 'n') + "\"}";
    };
    // For 3000 bytes the bound is 4 * 1000 = 4000 characters, so the tail is 4000 + 2097152 =
    // 2101152 bytes.
    const qsizetype tail = base64Bound.size() + 2097152;
    // The 1000 byte PDF takes 4 * 334 = 1336 characters, and the 1 is its closing quote. Besides
    // the filler, 12 more bytes follow it, counted in the next line.
    const qsizetype memberLength = LP::embeddedField.size() + pdfOfSize(1000).toBase64().size() + 1;
    const qsizetype around = QByteArray(R"(,"notes":")").size() + QByteArray("\"}").size();
    // The marker starts at the first byte of the tail, or one byte before it.
    EXPECT_EQ(LP::embeddedPDF(files.write(pushedBack(tail - memberLength - around)), limits), pdfOfSize(1000));
    // One more filler byte cuts the first byte off the marker, and a cut marker counts as none.
    EXPECT_EQ(invalidCase([&] { LP::embeddedPDF(files.write(pushedBack(tail - memberLength - around + 1)), limits); }),
              Invalid::corruptProject);
}

TEST(PreviewLimits, Base64IsDecodedStrictly)
{
    namespace In = LP::Internal;
    auto decoded = [](const QByteArray& text) -> std::optional<QByteArray> {
        QByteArray out(text.size(), '\0');
        const auto length = In::decodeBase64(text.constData(), text.size(), out.data());
        if (!length)
            return std::nullopt;
        return out.left(*length);
    };
    // Every padding, against Qt's encoder; in place too.
    const QByteArray bytes("\x00\xff\x10zervik\xfe\x7f", 11);
    // Lengths 0 to 11 go through every remainder by three, so texts with no, two and one equals
    // signs all occur, as does the empty text, which decodes to 0 bytes rather than being refused.
    for (qsizetype n = 0; n <= bytes.size(); ++n) {
        const QByteArray text = bytes.left(n).toBase64();
        EXPECT_EQ(decoded(text), bytes.left(n)) << text.constData();
        QByteArray inPlace = text;
        EXPECT_EQ(In::decodeBase64(inPlace.constData(), inPlace.size(), inPlace.data()), n);
        EXPECT_EQ(inPlace.left(n), bytes.left(n));
    }
    // Long texts (decoded in steps of 32 characters) with every byte value, whole and in place, and
    // one character outside the alphabet anywhere refuses the text.
    QByteArray all;
    for (int i = 0; i < 2000; ++i)
        all.append(char((i * 131 + i / 256) & 0xFF));
    // 300, 301 and 302 bytes end in no, two and one equals signs. Their 400 or 404 characters are
    // no multiple of 32, so a remainder is left after the last full step.
    for (qsizetype n : {qsizetype(300), qsizetype(301), qsizetype(302), all.size()}) {
        const QByteArray text = all.left(n).toBase64();
        EXPECT_EQ(decoded(text), all.left(n)) << n;
        QByteArray inPlace = text;
        EXPECT_EQ(In::decodeBase64(inPlace.constData(), inPlace.size(), inPlace.data()), n);
        EXPECT_EQ(inPlace.left(n), all.left(n));
    }
    const QByteArray longText = all.toBase64();
    // 31 and 32 lie on both sides of the first step's end. The last position, 2663 of 2668
    // characters, falls in the remainder, since 83 steps cover 2656. The minus sign belongs to the
    // URL-safe alphabet, not to this one.
    for (qsizetype at : {qsizetype(0), qsizetype(31), qsizetype(32), qsizetype(1000), longText.size() - 5}) {
        QByteArray bad = longText;
        bad[at] = '-';
        EXPECT_EQ(decoded(bad), std::nullopt) << at;
    }
    // The last entry needs its explicit length: read as a C string it would stop at the zero byte
    // and be refused for having three characters instead of for the byte itself.
    const QByteArray refused[] = {"QUJ",      "QUJDR",     "QU=D",       "Q===",     "====",
                                  "QUJD\nQUJD", "QUJD QUJD", "QUJD\\/QU=", "QUJD-_==", QByteArray("QQ=\0", 4)};
    for (const QByteArray& bad : refused)
        EXPECT_EQ(decoded(bad), std::nullopt) << bad.constData();

    EXPECT_EQ(In::lastIndexOf("abcabc", "abc"), 3);
    EXPECT_EQ(In::lastIndexOf("abcab", "abc"), 0);
    EXPECT_EQ(In::lastIndexOf("aaaa", "aa"), 2);
    EXPECT_EQ(In::lastIndexOf("ab", "abc"), -1);
    EXPECT_EQ(In::lastIndexOf("xyz", "abc"), -1);
    EXPECT_EQ(In::lastIndexOf("c abc", "abc"), 2);
    EXPECT_EQ(In::lastIndexOf("abc" + QByteArray(5000, 'c'), "abc"), 0);
}

TEST(PreviewLimits, NestingIsCountedOutsideStrings)
{
    // Two backslashes are one escaped backslash, so the quote after them closes the string and the
    // final bracket closes nothing. With three, the quote is escaped and the string runs on to the
    // next one. The entry starting with a closing bracket has as many closings as openings, so a
    // look at the final count alone would pass it.
    const struct {
        const char* what;
        QByteArray json;
        std::optional<Invalid> result;
    } cases[] = {
        {"64 arrays", nestedJson(64, Nesting::arrays), std::nullopt},
        {"64 objects", nestedJson(64, Nesting::objects), std::nullopt},
        {"65 arrays", nestedJson(65, Nesting::arrays), Invalid::resourceLimit},
        {"65 alternating", nestedJson(65, Nesting::alternating), Invalid::resourceLimit},
        {"brackets in strings", R"({"a":"[[[{{{","b":"]]]}}}"})", std::nullopt},
        {"an escaped quote", R"({"a":"\"]]]"})", std::nullopt},
        {"an escaped backslash before the quote", R"({"a":"\\"}])", Invalid::corruptProject},
        {"three backslashes and a quote", R"({"a":"\\\"}"})", std::nullopt},
        {"a closing bracket first", "]{}[", Invalid::corruptProject},
        {"left open", R"({"a":[1,2})", Invalid::corruptProject},
        {"a string left open", R"({"a":"[)", Invalid::corruptProject},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(invalidCase([&] { LP::checkNesting(c.json, 64); }), c.result);
    }
}

TEST(PreviewLimits, TheTrailerPDFComesFirstAndFailuresFallToTheRebuild)
{
    PreviewFiles files;
    const QByteArray scan = blankPdf(3, QSizeF(500, 700));
    const QByteArray json = previewProjectJson({{scan}});

    // Page counts and sizes differ between the trailer's PDF and the scan, so each field shows
    // which one was used. The reported size is that of the first page, although the second lies on
    // its side.
    const QByteArray trailerPdf = blankPages({QSizeF(595, 842), QSizeF(842, 595)});
    const LP::Preview stored = LP::preferredPDF(files.write(withPreviewTrailer(json, trailerPdf)));
    EXPECT_EQ(stored.origin, LP::Origin::embeddedA4);
    EXPECT_EQ(stored.data, trailerPdf);
    EXPECT_EQ(stored.size, QSizeF(595, 842));
    EXPECT_EQ(stored.pageCount, 2);

    for (const QByteArray& bad : {lockedPdf(trailerPdf), blankPdf(513), blankPdf(1, QSizeF(4000.01, 10))}) {
        const LP::Preview rebuilt = LP::preferredPDF(files.write(withPreviewTrailer(json, bad)));
        EXPECT_EQ(rebuilt.origin, LP::Origin::originalSource);
        // A single whole scan comes back byte for byte, not written anew.
        EXPECT_EQ(rebuilt.data, scan);
        EXPECT_EQ(rebuilt.size, QSizeF(500, 700));
        EXPECT_EQ(rebuilt.pageCount, 3);
    }

    // Not a regular file: no PDF attempt reads it.
    EXPECT_EQ(invalidCase([&] { LP::preferredPDF(files.path(QString())); }), Invalid::corruptProject);
    // embeddedPDF throws FileError for a missing file; here that error does not get out, and the
    // caller sees corruptProject.
    EXPECT_EQ(invalidCase([&] { LP::preferredPDF(files.path(QStringLiteral("missing.zervik"))); }),
              Invalid::corruptProject);
}
