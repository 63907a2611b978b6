// The preview host over a real reference view: it loads a document once per bytes, shows the
// page, refocuses for a new fit request only, and ends a placement when the pane goes away.
#include "Zervikon/ReferenceView/PDFPreview.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(PDFPreview, ReloadsOnlyForNewBytesAndRefocusesOnlyForANewRequest)
{
    ManualScheduler clock;
    PDFPreviewInputs in;
    in.data = blankPdf(3);
    in.index = 1;
    in.fitRequest = QUuid::createUuid();
    PDFPreview preview(in, nullptr, &clock);
    preview.resize(420, 500);
    preview.show();
    ReferencePDFView& view = preview.view();

    preview.apply(in);
    EXPECT_EQ(view.pageCount(), 3);
    EXPECT_EQ(view.currentPage(), 1);
    EXPECT_TRUE(view.hasPendingFocus()) << "the first display focuses the page";
    clock.advance(std::chrono::milliseconds(400));
    view.userDidNavigate();
    view.verticalScrollBar()->setValue(0);

    // Equal inputs (the fit request present at creation included) change nothing.
    preview.apply(in);
    EXPECT_FALSE(view.hasPendingFocus());
    EXPECT_EQ(view.verticalScrollBar()->value(), 0) << "no reload, no page change";

    in.fitRequest = QUuid::createUuid();
    preview.apply(in);
    EXPECT_TRUE(view.hasPendingFocus());
    preview.apply(in);
    clock.advance(std::chrono::milliseconds(400));
    view.userDidNavigate();
    preview.apply(in);
    EXPECT_FALSE(view.hasPendingFocus()) << "one request is served once";

    in.data = blankPdf(2);
    preview.apply(in);
    EXPECT_EQ(view.pageCount(), 2);
    EXPECT_EQ(preview.coordinator().index(), 1);

    in.data = QByteArray("geen pdf");
    preview.apply(in);
    EXPECT_EQ(view.pageCount(), 0);
    EXPECT_EQ(preview.coordinator().index(), std::nullopt) << "new bytes forget the page";
}
