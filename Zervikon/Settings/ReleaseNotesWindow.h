#pragma once
// The one window of each web document (release notes, licences, privacy policy), kept for the
// whole run: closing hides it, the next showing loads the document from the site again.
#include "Zervikon/Settings/WebsiteDocument.h"
#include "Zervikon/Settings/WebsiteDocumentPage.h"

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace zv {
class WebsiteDocumentView;

class ReleaseNotesWindow final : public QWidget {
    Q_OBJECT
public:
    using ViewFactory = std::function<std::unique_ptr<WebsiteDocumentView>(QWidget* parent)>;

    // Opens the document's window, or brings it forward unchanged when it is visible.
    static void show(WebsiteDocument document);
    // The document's window once it was made.
    static ReleaseNotesWindow* existing(WebsiteDocument document);
    // The frame of a window shown anew on a screen whose visible area is `visible`: at most 780
    // wide, 85 % of its height, centred.
    static QRect frameOn(const QRect& visible);
    // Tests: the views new windows get (none: the WebEngine view), and removing every window.
    static void setViewFactoryForTesting(ViewFactory factory);
    // Tests: the site and offline folder of pages made from now on (none: the app's).
    static void setPageOptionsForTesting(std::optional<WebsiteDocumentPage::Options> options);
    static void closeAllForTesting();

    ~ReleaseNotesWindow() override;
    WebsiteDocumentPage& page() const { return *page_; }
    WebsiteDocumentView& view() const { return *view_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // The symbol follows the appearance.
    void changeEvent(QEvent* event) override;

private:
    explicit ReleaseNotesWindow(WebsiteDocument document);
    void showState(WebsiteDocumentPage::State state);
    void updateUnavailableIcon();

    std::unique_ptr<WebsiteDocumentView> view_;
    std::unique_ptr<WebsiteDocumentPage> page_;
    QStackedLayout* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* unavailable_ = nullptr;
    QLabel* unavailableIcon_ = nullptr;
};

} // namespace zv
