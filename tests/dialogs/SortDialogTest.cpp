// The sort dialog: the controller on its own and the digest's Sort through it.
#include "DialogFixture.h"
#include "core/CommonDigest.h"
#include "core/DigestDialogs.h"
#include "core/SLFields.h"
#include "data/Field.h"
#include "dialogs/CustomSort.h"
#include "dialogs/FormSort.h"
#include "lists/SelectLists.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

// The digest's dialogs as far as sorting goes.
class TSortDialogs : public TDigestDialogs {
public:
    TDialogResult Run(TDigestDialogKind kind, TCommonDigest& digest, const TArrayFields& fields,
                      const TOperationHooks& hooks) override {
        return kind == ddSort ? RunSortDialog(digest, fields, hooks) : TDialogResult{};
    }
    QString FindCriteria(TCommonDigest&, const TArrayFields&) override { return {}; }
};

class SortDialogTest : public DialogFixture {
protected:
    using TScript = std::function<void(TFormSort& form, TfmSelectLists& lists)>;

    // The next modal form is the sort dialog: shown and handed to Script, which works it with
    // the mouse and keys; its result is what they made of it.
    void AnswerSort(TScript script) {
        m_ui.AnswerModal([script](QObject* dialog) {
            auto* form = qobject_cast<TFormSort*>(dialog);
            EXPECT_NE(form, nullptr);
            auto* lists = form ? form->findChild<TfmSelectLists*>() : nullptr;
            EXPECT_NE(lists, nullptr);
            if (!lists)
                return mrNone;
            form->setResult(0);
            form->show();
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            script(*form, *lists);
            const int result = form->result();
            form->hide();
            return result == 0 ? mrCancel : static_cast<TModalResult>(result);
        });
    }

    // Clicks the item of a list by its caption, then the toolbar button.
    static void Move(TfmSelectLists& lists, TmyList& list, const QString& caption,
                     TfmSelectLists::TButton button) {
        const int row = static_cast<int>(list.Captions().indexOf(caption));
        ASSERT_GE(row, 0) << caption.toStdString();
        QAbstractItemView* view = list.Control();
        const QModelIndex index = view->model()->index(row, view->model()->columnCount() - 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        QTest::mouseClick(lists.ToolButton(button), Qt::LeftButton);
    }

    static TFieldInfo Field(const QString& name, const QString& caption, quint32 param) {
        TFieldInfo field = PlainField(name, ftSLString);
        field.SetDisplayName(caption);
        field.SetParam(param);
        return field;
    }

    static QStringList Names(const TArrayFields& fields) {
        QStringList names;
        for (const auto& field : fields)
            names << field->Name() + u':' + QString::number(field->Param());
        return names;
    }

    QList<int> Ids(const QString& sql) {
        TQuery query;
        query.SetConnection(&m_connection);
        query.SetSQL(sql);
        query.Open();
        QList<int> ids;
        for (query.First(); !query.Eof(); query.Next())
            ids << int(query.FieldByName(u"ProductID"_s).AsInteger());
        return ids;
    }

    TSortDialogs m_dialogs;
};

TEST_F(SortDialogTest, NameDescendingThenListPriceAscendingOrdersTheDigest) {
    TCommonDigest& d = *m_digest;
    d.SetDialogs(&m_dialogs);
    d.Reload(false);
    AnswerSort([](TFormSort& form, TfmSelectLists& lists) {
        EXPECT_EQ(lists.RightList().Count(), 0);
        Move(lists, lists.LeftList(), u"Name"_s, TfmSelectLists::tbAdd);
        Move(lists, lists.LeftList(), u"ListPrice"_s, TfmSelectLists::tbAdd);
        // The tick is the ascending flag: ListPrice, the current row, gets it.
        QTest::keyClick(lists.RightList().Control(), Qt::Key_Space);
        EXPECT_EQ(lists.RightList().Captions(), (QStringList{u"Name"_s, u"ListPrice"_s}));
        QTest::keyClick(lists.RightList().Control(), Qt::Key_Return);
        EXPECT_FALSE(form.isVisible());
    });
    d.Sort();

    const QString orderBy = u"order by Name desc ,ListPrice asc "_s;
    EXPECT_EQ(d.OrderByPart(), orderBy);
    // The statement ends with the clause; only the blank before an option part may follow.
    EXPECT_TRUE(d.LastSQL().contains(orderBy)) << d.LastSQL().toStdString();
    EXPECT_TRUE(d.LastSQL().trimmed().endsWith(orderBy.trimmed()));
    QList<int> shown;
    for (d.Query()->First(); !d.Query()->Eof(); d.Query()->Next())
        shown << int(d.Query()->FieldByName(u"ProductID"_s).AsInteger());
    EXPECT_EQ(shown, Ids(u"select ProductID from Production.Product "
                         u"order by Name desc, ListPrice asc"_s));
    const TArrayFields& sort = d.SLFields().SortFields();
    ASSERT_GE(sort.Count(), 3);
    EXPECT_EQ(Names(sort).mid(0, 2), (QStringList{u"Name:1"_s, u"ListPrice:2"_s}));
    EXPECT_EQ(sort.Item(2)->Param(), sortNone);

    // Opening the dialog again shows the current order; Escape changes nothing.
    const TArrayFields before(sort);
    AnswerSort([](TFormSort&, TfmSelectLists& lists) {
        EXPECT_EQ(lists.RightList().Captions(), (QStringList{u"Name"_s, u"ListPrice"_s}));
        EXPECT_FALSE(lists.RightList().Item(0).Checked);
        EXPECT_TRUE(lists.RightList().Item(1).Checked);
        EXPECT_FALSE(lists.LeftList().Captions().contains(u"Name"_s));
        Move(lists, lists.RightList(), u"Name"_s, TfmSelectLists::tbDelete);
        QTest::keyClick(lists.LeftList().Control(), Qt::Key_Escape);
    });
    d.Sort();
    EXPECT_EQ(d.OrderByPart(), orderBy);
    EXPECT_TRUE(d.SLFields().SortFields().IsEqual(before));
}

TEST_F(SortDialogTest, ControllerWritesDirectionsOrderAndClause) {
    TArrayFields fields(u"sort"_s, kindSortFields);
    fields.Add(Field(u"A"_s, u"Альфа"_s, sortNone));
    fields.Add(Field(u"B"_s, u"Бета"_s, sortDesc));
    fields.Add(Field(u"C"_s, u"Гамма"_s, sortAsc));
    fields.Add(Field(u"D"_s, u"Дельта"_s, sortNone));

    TCustomSort sort(fields);
    EXPECT_EQ(sort.Fields().SetName(), u"Sort"_s);
    EXPECT_EQ(sort.Fields().Kind(), kindSortFields);
    AnswerSort([](TFormSort& form, TfmSelectLists& lists) {
        // Sorted fields start on the right in set order, ticked when ascending.
        EXPECT_EQ(lists.RightList().Captions(), (QStringList{u"Бета"_s, u"Гамма"_s}));
        EXPECT_FALSE(lists.RightList().Item(0).Checked);
        EXPECT_TRUE(lists.RightList().Item(1).Checked);
        EXPECT_EQ(lists.LeftList().Captions(), (QStringList{u"Альфа"_s, u"Дельта"_s}));
        Move(lists, lists.RightList(), u"Бета"_s, TfmSelectLists::tbDelete);
        Move(lists, lists.LeftList(), u"Дельта"_s, TfmSelectLists::tbAdd);
        Move(lists, lists.RightList(), u"Дельта"_s, TfmSelectLists::tbMoveUp);
        QTest::mouseClick(form.btnOk(), Qt::LeftButton);
    });
    ASSERT_TRUE(sort.Execute());
    EXPECT_EQ(sort.GetOrderByText(), u"order by D desc ,C asc "_s);
    // Sorted fields first in the right list's order, then the left list's (alphabetical).
    EXPECT_EQ(Names(sort.Fields()), (QStringList{u"D:1"_s, u"C:2"_s, u"A:0"_s, u"B:0"_s}));
    EXPECT_EQ(sort.FindFieldByCaption(u"Гамма"_s)->Name(), u"C"_s);
    EXPECT_EQ(sort.IndexOfCaption(u"гамма"_s), -1);
    // The caller's set is a copy apart.
    EXPECT_EQ(Names(fields), (QStringList{u"A:0"_s, u"B:1"_s, u"C:2"_s, u"D:0"_s}));
}

TEST_F(SortDialogTest, CaptionsEqualIgnoringCaseBecomeDistinctAndKeepTheirDirections) {
    TArrayFields fields(u"sort"_s, kindSortFields);
    fields.Add(Field(u"A"_s, u"Цена"_s, sortNone));
    fields.Add(Field(u"B"_s, u"цена"_s, sortNone));
    fields.Add(Field(u"C"_s, u"ЦЕНА"_s, sortNone));
    TCustomSort sort(fields);
    QStringList captions;
    for (const auto& field : sort.Fields())
        captions << field->DisplayName();
    EXPECT_EQ(captions, (QStringList{u"Цена"_s, u"цена "_s, u"ЦЕНА  "_s}));

    AnswerSort([](TFormSort& form, TfmSelectLists& lists) {
        Move(lists, lists.LeftList(), u"ЦЕНА  "_s, TfmSelectLists::tbAdd);
        QTest::keyClick(lists.RightList().Control(), Qt::Key_Space);
        Move(lists, lists.LeftList(), u"Цена"_s, TfmSelectLists::tbAdd);
        QTest::mouseClick(form.btnOk(), Qt::LeftButton);
    });
    ASSERT_TRUE(sort.Execute());
    EXPECT_EQ(sort.GetOrderByText(), u"order by C asc ,A desc "_s);
    EXPECT_EQ(Names(sort.Fields()), (QStringList{u"C:2"_s, u"A:1"_s, u"B:0"_s}));
}

TEST_F(SortDialogTest, NothingChosenConfirmsNoOrderAndAnEmptySetOpensNothing) {
    TArrayFields fields(u"sort"_s, kindSortFields);
    fields.Add(Field(u"A"_s, u"A"_s, sortNone));
    fields.Add(Field(u"B"_s, u"B"_s, sortNone));
    {
        TCustomSort sort(fields);
        AnswerSort([](TFormSort&, TfmSelectLists& lists) {
            EXPECT_EQ(lists.RightList().Count(), 0);
            QTest::keyClick(lists.LeftList().Control(), Qt::Key_Enter);
        });
        ASSERT_TRUE(sort.Execute());
        EXPECT_TRUE(sort.GetOrderByText().isEmpty());
        EXPECT_EQ(Names(sort.Fields()), (QStringList{u"A:0"_s, u"B:0"_s}));
    }
    TCustomSort empty(TArrayFields(u"sort"_s, kindSortFields));
    EXPECT_FALSE(empty.Execute());
    EXPECT_TRUE(m_ui.CallsOf(ucExecModal).size() == 1);
}

} // namespace
} // namespace Digest::Testing
