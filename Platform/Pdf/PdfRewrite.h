#pragma once
// Structural edits of PDF bytes.
#include <QByteArray>
#include <QSizeF>
#include <optional>

namespace zv::pdf {

// The page count of a PDF that opens without a password; none when the bytes do not open as a
// PDF or the document is locked.
std::optional<int> unlockedPageCount(const QByteArray& data);

// The PDF without page `index` (from 0), written out anew: only what the remaining pages and the
// document still reach is kept, and references to the removed page (links, outline entries) are
// cut, so nothing of that page stays in the bytes. Form fields whose widgets sat on the page go
// with it. None when the bytes do not open, the index is out of range, or writing fails or gives a
// PDF that does not read back with one page less.
std::optional<QByteArray> removingPage(const QByteArray& data, int index);

// A scan as it enters a project, read alike by qpdf (structure, page counts) and Poppler (what is
// drawn): the bytes themselves when their page tree is sound and both count the same pages; else
// the document written anew with a flat page tree that lists every page once, in order, with what
// it inherited. None when either library cannot open the bytes, Poppler shows no page, or the
// pages found are not as many as Poppler showed.
std::optional<QByteArray> withSoundPageTree(const QByteArray& data);

// A PDF drawn by the app made reproducible: written anew without document information or XMP
// metadata and with an /ID derived from its content, so that equal drawings give equal bytes, and
// with every page's media box set to (0, 0, pageSize) in points (the drawing writer rounds page
// sizes to whole points). None when the bytes do not open or writing fails.
std::optional<QByteArray> reproducibleCopy(const QByteArray& data, const QSizeF& pageSize);

} // namespace zv::pdf
