#include "Zervikon/Canvas/BandedScrollBars.h"

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <sys/resource.h>

namespace zv {

namespace {

// How often the calling thread went to sleep (waited on another thread) so far.
long sleepsOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

} // namespace

// Repainting the tall scroll bar of a page stack, as every scroll step does, never puts the UI
// thread to sleep waiting for parts of the painting done on other threads.
TEST(BandedScrollBars, ATallScrollBarPaintsWithoutWaitingForOtherThreads)
{
    QScrollArea area;
    BandedScrollBars::install(&area);
    area.resize(400, 900);
    auto* content = new QWidget;
    content->resize(5000, 50000);
    area.setWidget(content);
    area.show();
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->height(), 600);
    QImage device(bar->size(), QImage::Format_RGB32);
    const long before = sleepsOfThisThread();
    for (int step = 0; step < 20; ++step) {
        bar->setValue(step * 500);
        bar->render(&device);
    }
    EXPECT_EQ(sleepsOfThisThread() - before, 0);
}

} // namespace zv
