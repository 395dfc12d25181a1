/*
 * Checks that the image list returns usable pictures. Every index in the used table must render at
 * 16x16 with at least one non-transparent pixel, differ from every index before it and also render
 * at 32x32. An index just outside the range gives a null icon. The arrow glyphs must each be drawn
 * and distinct. Picture converts every rendering to ARGB32 so that alpha reads and image
 * comparisons use one format.
 */
#include "widgets/ImageList.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace Digest;

namespace {

QImage Picture(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The scan stops at the first pixel with alpha above 0, so only a fully transparent image gives
// false.
bool HasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(ImageList, EveryIndexTheFormsUseHasItsOwnPicture) {
    const int used[] = {0, 2, 4, 6, 8, 10, 12, 13, 15, 17, 18, 20, 22, 23, 24, 27, 28, 30, 32};
    TdmSL& list = dmSL();
    EXPECT_EQ(&list, &TdmSL::Instance());
    EXPECT_EQ(list.ImgList().size(), TdmSL::ImageCount);
    QList<QImage> seen;
    for (int index : used) {
        SCOPED_TRACE(index);
        const QImage image = Picture(list.Image(index), 16);
        ASSERT_EQ(image.size(), QSize(16, 16));
        EXPECT_TRUE(HasInk(image));
        // QImage equality compares pixel contents, so this catches two indexes that draw the same
        // picture.
        EXPECT_FALSE(seen.contains(image));
        seen << image;
        EXPECT_EQ(Picture(list.Image(index), 32).size(), QSize(32, 32));
    }
    // -1 and ImageCount lie just outside the valid range 0 to ImageCount - 1.
    EXPECT_TRUE(list.Image(-1).isNull());
    EXPECT_TRUE(list.Image(TdmSL::ImageCount).isNull());
}

TEST(ImageList, GlyphsForFormsWithTheirOwnLists) {
    const TdmSL::TGlyph arrows[] = {TdmSL::glArrowRight, TdmSL::glArrowLeft, TdmSL::glArrowsRight,
                                    TdmSL::glArrowsLeft, TdmSL::glArrowDown, TdmSL::glArrowUp};
    QList<QImage> seen;
    for (TdmSL::TGlyph glyph : arrows) {
        const QImage image = Picture(TdmSL::Glyph(glyph), 16);
        EXPECT_TRUE(HasInk(image));
        EXPECT_FALSE(seen.contains(image));
        seen << image;
    }
}
