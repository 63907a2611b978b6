#pragma once
#include <QtGlobal>

#include <stdexcept>
#include <string>

namespace zv::pdf {

// A failure of the PDF layer. Every qpdf or Poppler failure that an operation reports ends as one
// of these kinds; the app's PDF code turns them into its own error.
class PdfError : public std::runtime_error {
public:
    enum class Kind {
        unreadable,       // the bytes are no PDF that can be read
        locked,           // a password is needed to read the document
        pageUnavailable,  // the page does not exist or cannot be read or copied
        imageUnavailable, // a page without visible area, or no image could be made of it
        writeFailed,      // the output could not be built or written, or does not read back with its pages
    };

    PdfError(Kind kind, qint64 pageIndex, const std::string& detail)
        : std::runtime_error(detail), kind_(kind), pageIndex_(pageIndex)
    {
    }
    Kind kind() const { return kind_; }
    // The page the error is about, else -1.
    qint64 pageIndex() const { return pageIndex_; }
    // what() is the library's message, for diagnostics only.

private:
    Kind kind_;
    qint64 pageIndex_;
};

} // namespace zv::pdf
