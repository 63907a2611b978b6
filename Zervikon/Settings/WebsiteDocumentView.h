#pragma once
// The web view of a document window as a widget: the page's surface. The Qt WebEngine view lives
// in its own small library so that no other source sees a WebEngine header.
#include "Zervikon/Settings/WebsiteDocumentPage.h"

#include <QWidget>
#include <memory>

namespace zv {

class WebsiteDocumentView : public QWidget, public WebsiteDocumentSurface {
public:
    using QWidget::QWidget;
    // The page the view reports to; set once, before the first load.
    virtual void attach(WebsiteDocumentPage& page) = 0;
    // The title of the document shown.
    virtual QString documentTitle() const = 0;
};

// A Qt WebEngine view on an off-the-record profile: no scripts, no downloads, no new windows, and
// every request outside the content rules blocked.
std::unique_ptr<WebsiteDocumentView> makeWebEngineDocumentView(QWidget* parent);

} // namespace zv
