// The thumbnail of a project file: the trailer's JPEG scaled to fit the requested size.
#include "shared/DocumentPreviewData.h"
#include "thumbnail-extension/ThumbnailProvider.h"
#include "tests/support/DamagedInputs.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/PreviewFixtures.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using quicklook::ThumbnailProvider;

TEST(ThumbnailProvider, TheJpegIsScaledToFitAndEnlargedWhenSmall)
{
    const struct {
        QSize jpeg;
        QSizeF maximum;
        QSizeF context;
        QSize pixels;
    } cases[] = {
        {QSize(1600, 1131), QSizeF(512, 512), QSizeF(512, 361.92), QSize(512, 362)},
        {QSize(200, 300), QSizeF(512, 512), QSizeF(341.333, 512), QSize(341, 512)},
        {QSize(300, 300), QSizeF(128, 128), QSizeF(128, 128), QSize(128, 128)},
        {QSize(1131, 1600), QSizeF(256, 100), QSizeF(70.6875, 100), QSize(71, 100)},
        {QSize(1, 1600), QSizeF(128, 128), QSizeF(0.08, 128), QSize(1, 128)},
    };
    const QColor colour(30, 140, 90);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jpeg.width() << " x " << c.jpeg.height());
        const QString path = temporaryFile(withPreviewTrailer(previewProjectJson({}), {}, plainJpeg(c.jpeg.width(), c.jpeg.height(), colour)),
                                           QStringLiteral(".zervik"));
        const quicklook::ThumbnailReply reply = ThumbnailProvider().provideThumbnail(path, c.maximum);
        EXPECT_NEAR(reply.contextSize.width(), c.context.width(), 0.01);
        EXPECT_NEAR(reply.contextSize.height(), c.context.height(), 0.01);
        const QImage image = quicklook::thumbnailImage(reply);
        EXPECT_EQ(image.size(), c.pixels);
        EXPECT_TRUE(near(image.pixel(image.width() / 2, image.height() / 2), colour, 6));
    }
}

TEST(ThumbnailProvider, NoJpegNoThumbnail)
{
    auto kind = [](const QByteArray& file) -> std::optional<DocumentPreviewData::ReadError::Kind> {
        try {
            ThumbnailProvider().provideThumbnail(temporaryFile(file, QStringLiteral(".zervik")), QSizeF(128, 128));
        } catch (const DocumentPreviewData::ReadError& e) {
            return e.kind();
        }
        return std::nullopt;
    };
    const QByteArray json = previewProjectJson({});
    EXPECT_EQ(kind(json), DocumentPreviewData::ReadError::Kind::fileReadUnknown);
    EXPECT_EQ(kind(withPreviewTrailer(json, {}, garbledJpeg())), DocumentPreviewData::ReadError::Kind::fileReadUnknown);
    // An image that does not decode when it is drawn draws nothing.
    const quicklook::ThumbnailReply broken{QSizeF(96, 64), garbledJpeg()};
    EXPECT_TRUE(quicklook::thumbnailImage(broken).isNull());
}
