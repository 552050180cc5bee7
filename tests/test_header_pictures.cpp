// The header band's pictures and the window icon are compiled into the
// program; a resource lost on the way (for example dropped when the static
// core library is linked) would leave the band blank without any error.

#include "qt/Unit1.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(HeaderPictures, AreCompiledInAtTheSizesOfTheirPlaces)
{
    const struct {
        const char *resource;
        QSize size;
    } pictures[] = {
        {":/images/banner.png", {769, 66}},
        {":/images/logo.png", {48, 48}},
        {":/images/follow.png", {61, 24}},
        {":/images/kestrune.png", {128, 128}},
    };
    for (const auto &picture : pictures) {
        SCOPED_TRACE(picture.resource);
        const QImage image(QString::fromLatin1(picture.resource));
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), picture.size);
    }
}

TEST(HeaderPictures, AreShownInTheMainWindow)
{
    const testsupport::ProgramWindows windows;
    for (const QLabel *label : {windows.form().Image1, windows.form().Image2, windows.form().Image3}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_FALSE(label->pixmap().isNull());
    }
}

} // namespace
