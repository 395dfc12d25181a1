#include "dictionary/SimpleDigestR.h"

#include "core/DigestError.h"
#include "core/UserInterface.h"
#include "dictionary/DataVoc.h"
#include "dictionary/DictionaryDigest.h"

#include <QAction>
#include <QMenu>

namespace Digest {

using namespace Qt::StringLiterals;

TSimpleDigestR::TSimpleDigestR(const QString& sql, const QString& tableName,
                               const QString& connectionString, QWidget* parent, int operCode,
                               const QString& saveName, TSettingsStorage storage)
    // Settings files keep the default name per table: one shared file would mix the tables'.
    : TSimpleDigestEx(sql, tableName, connectionString, parent, operCode, saveName, storage) {
    try {
        LoadTablesNames();
        ApplyDictionary();
        AddDictionaryItem();
        if (!SettingsLoaded())
            for (const auto& field : SLFields().DisplayFields())
                field->SetSize(GetTitleWidth(field->DisplayName()));
        ApplyFields();
    } catch (...) {
        // A digest that was never built stores nothing on its way out and leaves no item behind.
        SetStorage(ssNone);
        delete m_dictionaryItem.data();
        throw;
    }
}

TSimpleDigestR::~TSimpleDigestR() {
    // The menu stays with the frame, which may outlive the digest.
    delete m_dictionaryItem.data();
}

void TSimpleDigestR::RestoreDiscoveredSets() {
    TSimpleDigestEx::RestoreDiscoveredSets();
    try {
        ApplyDictionary();
    } catch (const std::exception&) {
        // Without the dictionary the fields keep their column names.
    }
}

void TSimpleDigestR::LoadTablesNames() {
    const TDataVoc& voc = GetDataVoc(GetConnectionString());
    TDBTablesNames names;
    for (const QString& ident : voc.TableIdentifiers())
        names.append({ident, voc.Lookup(ident, true)});
    TablesNames() = names;
}

void TSimpleDigestR::ApplyDictionary() {
    const TDataVoc& voc = GetDataVoc(GetConnectionString());
    TSLFields& sets = SLFields();
    for (TArrayFields* fields : {&sets.CDFields(), &sets.DisplayFields(), &sets.FindFields(),
                                 &sets.SortFields(), &sets.InsertFields(), &sets.LocateFields(),
                                 &sets.UpdateFields(), &sets.UpdateGroupFields()})
        voc.ApplyNames(*fields);
}

void TSimpleDigestR::AddDictionaryItem() {
    QMenu* menu = GetPopupMenu();
    if (!menu)
        return;
    m_dictionaryItem = menu->addAction(u"Словарь данных"_s);
    m_dictionaryItem->setObjectName(u"DictionaryItem"_s);
    m_dictionaryItem->setVisible(true);
    m_dictionaryItemIndex = static_cast<int>(menu->actions().indexOf(m_dictionaryItem.data()));
    QObject::connect(m_dictionaryItem.data(), &QAction::triggered, m_dictionaryItem.data(),
                     [this] { ShowDictionary(); });
}

void TSimpleDigestR::ShowDictionary() {
    try {
        OpenDictionary(GetConnectionString(), OperCode(), true);
    } catch (const std::exception& e) {
        CurrentUserInterface().MessageBox(ErrorText(e), dkError, {dbOK});
    }
    // Applying the fields shows every operation the sets allow; edit buttons the program hid
    // stay hidden.
    std::vector<TSLButton*> hidden;
    for (int index : {sbInsert, sbDelete, sbUpdate, sbGroupUpdate})
        if (TSLButton* button = GetButton(index); button && !button->Visible())
            hidden.push_back(button);
    try {
        // The columns as the user left them, under the names as they are now.
        if (Grid())
            ReadColumns(*Grid());
        LoadTablesNames();
        ApplyDictionary();
        ApplyFields();
        for (TSLButton* button : hidden) {
            button->SetVisible(false);
            button->SetEnabled(false);
        }
        if (!hidden.empty())
            ArrangeButtons();
    } catch (const std::exception& e) {
        CurrentUserInterface().MessageBox(ErrorText(e), dkError, {dbOK});
    }
}

} // namespace Digest
