#pragma once

#include "persistence/SimpleDigestEx.h"

#include <QPointer>

class QAction;

namespace Digest {

/// The digest applications instantiate: a digest that keeps its settings and shows its fields
/// and tables under the names of the data dictionary of its database. Its grid's popup menu
/// ends with "Словарь данных", which opens the dictionary for editing and applies the edited
/// names at once.
class TSimpleDigestR : public TSimpleDigestEx {
public:
    /// As TSimpleDigestEx's, with settings files named "DataStorage".
    /// \throws EDigestError as TSimpleDigestEx's; EDataError when the dictionary cannot be
    /// created or read
    TSimpleDigestR(const QString& sql, const QString& tableName, const QString& connectionString,
                   QWidget* parent, int operCode, const QString& saveName,
                   TSettingsStorage storage);
    /// Stores the settings (TSimpleDigestEx) and takes "Словарь данных" off the menu.
    ~TSimpleDigestR() override;

    /// TablesNames := the dictionary's table entries, in its order, each with its readable name.
    virtual void LoadTablesNames();
    /// The dictionary's names into the display names of all eight field sets.
    virtual void ApplyDictionary();
    /// Appends "Словарь данных" to the grid's popup menu.
    virtual void AddDictionaryItem();
    /// "Словарь данных": the dictionary in a window for editing; afterwards this digest shows the
    /// names as they are now.
    virtual void ShowDictionary();

    /// The popup item "Словарь данных"; nullptr once the menu is gone.
    QAction* DictionaryItem() const { return m_dictionaryItem; }
    /// Its position in the popup menu.
    int DictionaryItemIndex() const { return m_dictionaryItemIndex; }

protected:
    /// The discovered sets under the dictionary's names.
    void RestoreDiscoveredSets() override;

private:
    QPointer<QAction> m_dictionaryItem;
    int m_dictionaryItemIndex = -1;
};

} // namespace Digest
