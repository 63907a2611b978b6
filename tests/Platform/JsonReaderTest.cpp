#include "Platform/Json/Base64.h"
#include "Platform/Json/JsonReader.h"

#include <gtest/gtest.h>

using namespace zv;

TEST(Base64, RoundTripsAllLengths)
{
    for (int n = 0; n < 10; ++n) {
        QByteArray src;
        for (int i = 0; i < n; ++i)
            src.append(char(i * 37 + 11));
        QByteArray text(base64::encodedLength(n), Qt::Uninitialized);
        base64::encode(reinterpret_cast<const unsigned char*>(src.constData()), n, text.data());
        EXPECT_EQ(text, src.toBase64()) << n;
        QByteArray out(n + 3, Qt::Uninitialized);
        auto len = base64::decode(text.constData(), text.size(), reinterpret_cast<unsigned char*>(out.data()));
        ASSERT_TRUE(len);
        EXPECT_EQ(out.left(*len), src);
    }
}
