// Editors and captions are wide enough for their whole text in the fonts we ship: the find
// dialog over the sample products, the quick-locate bar in the demonstration's font and in the
// default one, and the sort dialog's lists. Text widths are measured with the fonts' metrics.
#include "DigestDialogsFixture.h"
#include "browser/FrameDigest.h"
#include "demo/DemoFont.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/FormSort.h"
#include "dialogs/MaskEdit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

using TextWidths = DigestDialogsFixture;

const QString FindSql =
    u"select ProductID, Name, ProductNumber, Color, ListPrice, SellStartDate, "
    u"SellEndDate, DiscontinuedDate from Production.Product order by ProductID"_s;

// The room a line editor has for its text, as it paints it: its contents less the text margins
// and the 2 pixels it keeps on each side.
int TextRoom(const QLineEdit& editor) {
    QStyleOptionFrame option;
    option.initFrom(&editor);
    option.rect = editor.rect();
    option.lineWidth = editor.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &editor);
    const QRect contents =
        editor.style()->subElementRect(QStyle::SE_LineEditContents, &option, &editor);
    const QMargins margins = editor.textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

int ItemRoom(const QComboBox& list) {
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.rect = list.rect();
    option.editable = false;
    return list.style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list)
        .width();
}

// Every position of a masked editor, every item of a list, shows whole.
void ExpectWholeText(QWidget* editor) {
    ASSERT_NE(editor, nullptr);
    if (auto* mask = qobject_cast<TMaskEdit*>(editor)) {
        if (!mask->IsMasked())
            return;
        const int text = QFontMetrics(mask->font()).horizontalAdvance(mask->EditText());
        EXPECT_LE(text, TextRoom(*mask))
            << mask->EditText().toStdString() << " in " << mask->width();
    } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
        for (int i = 0; i < list->count(); ++i)
            EXPECT_LE(QFontMetrics(list->font()).horizontalAdvance(list->itemText(i)),
                      ItemRoom(*list))
                << list->itemText(i).toStdString();
    }
}

// A caption shows whole: its label holds the text and nothing to its right (in the same
// parent and row) starts before the text ends, nor does the parent end there.
void ExpectWholeCaption(const QLabel* label) {
    ASSERT_NE(label, nullptr);
    const int end = label->x() + QFontMetrics(label->font()).horizontalAdvance(label->text());
    EXPECT_LE(end, label->x() + label->width()) << label->text().toStdString();
    const QWidget* parent = label->parentWidget();
    EXPECT_LE(end, parent->contentsRect().right()) << label->text().toStdString();
    for (const QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == label || other->isHidden() || other->x() <= label->x() ||
            !QRect(other->geometry())
                 .intersects(QRect(label->x(), label->y(), 10000, 1) |
                             QRect(label->x(), label->y() + label->height() - 1, 10000, 1)))
            continue;
        EXPECT_LE(end, other->x())
            << label->text().toStdString() << " meets " << other->objectName().toStdString();
    }
}

TEST_F(TextWidths, TheFindDialogShowsWholeRangesAndCaptions) {
    TSimpleDigest& d = ShowStandardDigest(FindSql);
    TFieldInfo* color = d.SLFields().FindFields().FieldByName(u"Color"_s);
    color->SetFieldType(ftSLList);
    color->SetListValues(u"\r\nBlack\r\nSilver\r\nMulti-coloured, with a long name"_s);
    AnswerForm([](TfmChange& form) {
        Retype(FieldEditor(form, u"SellStartDate"_s), u"0101200100000031122003235959"_s);
        int shown = 0;
        for (QLabel* label : form.PanelMain()->findChildren<QLabel*>()) {
            if (label->isHidden())
                continue;
            ++shown;
            SCOPED_TRACE(label->text().toStdString());
            ExpectWholeCaption(label);
            QWidget* editor = FieldEditor(form, label->text());
            ExpectWholeText(editor);
            // The editor stays inside the form.
            EXPECT_LE(editor->mapTo(&form, QPoint(editor->width(), 0)).x(), form.width());
        }
        EXPECT_EQ(shown, 8);
        Screenshot(form, u"dialogs_find_widths.png"_s);
        PressEscape(form);
    });
    Press(Qt::CTRL | Qt::Key_F);
}

TEST_F(TextWidths, TheQuickLocateBarShowsWholeCaptionsAndRanges) {
    struct Case {
        const char* What;
        bool Demo;
    };
    for (const Case& c : {Case{"default font", false}, Case{"the demonstration's font", true}}) {
        SCOPED_TRACE(c.What);
        if (c.Demo)
            m_window->setFont(DemoFont(8));
        TSimpleDigest& d = MakeDigest(c.Demo ? m_box : nullptr, FindSql);
        TArrayFields& locate = d.SLFields().LocateFields();
        for (const QString& name : {u"DiscontinuedDate"_s, u"SellStartDate"_s, u"ProductNumber"_s})
            locate.Add(d.SLFields().FindFields().FieldByName(name));
        locate.FieldByName(u"DiscontinuedDate"_s)->SetDisplayName(u"Дата снятия с производства"_s);
        d.CheckLocateFields();
        ShowDigest();
        ASSERT_EQ(d.FastLocatePanels().size(), size_t(3));
        int right = 0;
        for (int i = 0; i < 3; ++i) {
            QLabel* label = d.FastLocateEditors()->Labels(i);
            SCOPED_TRACE(label->text().toStdString());
            ExpectWholeCaption(label);
            ExpectWholeText(d.FastLocateEditors()->Editors(i));
            const QFrame* panel = d.FastLocatePanels()[size_t(i)];
            EXPECT_GE(panel->width(), 130) << "the widths are minimums";
            EXPECT_GE(panel->x(), right + 5) << "the panels do not overlap";
            right = panel->x() + panel->width();
        }
        SaveScreenshot(*d.HostForm(),
                       c.Demo ? u"view_quick_locate_demo_font.png"_s : u"view_quick_locate.png"_s);
    }
}

TEST_F(TextWidths, TheSortDialogShowsWholeCaptions) {
    TSimpleDigest& d = ShowStandardDigest(
        u"select ProductID, Name, FinishedGoodsFlag, SafetyStockLevel, DaysToManufacture, "
        u"DiscontinuedDate from Production.Product"_s);
    d.SLFields()
        .SortFields()
        .FieldByName(u"DiscontinuedDate"_s)
        ->SetDisplayName(u"Дата снятия с производства"_s);
    m_ui.AnswerModal(Answer<TFormSort>([](TFormSort& form) {
        QApplication::processEvents();
        const auto lists = form.findChildren<QAbstractItemView*>();
        ASSERT_FALSE(lists.isEmpty());
        for (QAbstractItemView* list : lists) {
            if (!list->isVisible())
                continue;
            // Each item's whole width, as its delegate would draw it (check mark, margins and
            // the text in the list's font), lies inside the list's visible area.
            const QAbstractItemModel* model = list->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, model->columnCount() - 1);
                const int end = list->visualRect(index).x() + list->sizeHintForIndex(index).width();
                EXPECT_LE(end, list->viewport()->width()) << index.data().toString().toStdString();
            }
        }
        Screenshot(form, u"dialogs_sort_widths.png"_s);
    }));
    Press(Qt::CTRL | Qt::Key_S);
}

} // namespace
} // namespace Digest::Testing
