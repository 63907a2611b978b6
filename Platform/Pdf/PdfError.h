#pragma once
#include <stdexcept>
#include <string>

namespace zv::pdf {

// A failure of the PDF layer. Every qpdf or Poppler failure ends as one of these kinds; the app's
// PDF code turns them into its own error.
class PdfRenderError : public std::runtime_error {
public:
    enum class Kind {
        invalidPDF,       // the bytes do not open as a PDF, or it is password-protected
        pageUnavailable,  // a page index outside the document
        imageUnavailable, // a page without visible area, or no image could be made
        writeFailed,      // the output could not be built or written
    };
    PdfRenderError(Kind kind, int pageIndex, const std::string& detail)
        : std::runtime_error(detail), kind_(kind), pageIndex_(pageIndex)
    {
    }
    Kind kind() const { return kind_; }
    // The page the error is about (pageUnavailable), else -1.
    int pageIndex() const { return pageIndex_; }

private:
    Kind kind_;
    int pageIndex_;
};

} // namespace zv::pdf
