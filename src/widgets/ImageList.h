#pragma once

#include <QIcon>
#include <QList>

namespace Digest {

/// The image list shared by the library's forms: the glyphs of the digest frame's actions and
/// menu, the column settings form and the change dialogs, at the indices those forms name.
/// One instance serves the whole program; it is created on first use and freed when the
/// application object goes.
class TdmSL {
public:
    /// Indices into ImgList; the numbers are fixed by the forms that use them.
    enum TImageIndex {
        imgDelete = 0,
        imgInsert = 2,
        imgClose = 4,
        imgCount = 6,
        imgSort = 8,
        imgFind = 10,
        imgUnSelectAll = 12,
        imgSelectAll = 13,
        imgClear = 15,
        imgApply = 17,
        imgGroupUpdate = 18,
        imgUpdate = 20,
        imgSaveFile = 22,
        imgOpenFile = 23,
        imgLocate = 24,
        imgSettings = 27,
        imgClearField = 28,
        imgReverse = 30,
        imgSortMarker = 32
    };
    /// Number of images in the list.
    static constexpr int ImageCount = imgSortMarker + 1;

    /// Pictures by meaning, for forms that keep small lists of their own.
    enum TGlyph {
        glNone,
        glDelete,
        glInsert,
        glClose,
        glCount,
        glSort,
        glFind,
        glUnSelectAll,
        glSelectAll,
        glClear,
        glApply,
        glGroupUpdate,
        glUpdate,
        glSaveFile,
        glOpenFile,
        glLocate,
        glSettings,
        glClearField,
        glReverse,
        glSortMarker,
        glArrowRight,
        glArrowLeft,
        glArrowsRight,
        glArrowsLeft,
        glArrowDown,
        glArrowUp
    };

    ~TdmSL();
    TdmSL(const TdmSL&) = delete;
    TdmSL& operator=(const TdmSL&) = delete;

    /// The program's instance; needs the application object.
    static TdmSL& Instance();

    /// The images, by index.
    const QList<QIcon>& ImgList() const { return m_imgList; }
    /// The image at an index of the list; a null icon outside it.
    QIcon Image(int index) const;
    /// A picture drawn at 16 and 32 pixels.
    static QIcon Glyph(TGlyph glyph);

private:
    TdmSL();
    static void Free();

    QList<QIcon> m_imgList;
};

/// The shared image list, as the forms refer to it.
inline TdmSL& dmSL() {
    return TdmSL::Instance();
}

} // namespace Digest
