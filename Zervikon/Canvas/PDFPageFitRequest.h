#pragma once
// A one-shot request to fit a PDF view's page to the view's width or whole; each request has its
// own identity, so the same mode asked twice fits twice.
#include <QUuid>

namespace zv {

struct PDFPageFitRequest {
    enum class Mode { width, page };
    Mode mode = Mode::width;
    QUuid id = QUuid::createUuid();
    explicit PDFPageFitRequest(Mode m = Mode::width) : mode(m) {}
    friend bool operator==(const PDFPageFitRequest&, const PDFPageFitRequest&) = default;
};

} // namespace zv
