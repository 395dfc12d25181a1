#pragma once

#include "browser/SimpleDigest.h"

#include <QStringList>
#include <memory>

class QIODevice;

namespace Digest {

/// Where a digest keeps its settings.
enum TSettingsStorage : quint8 { ssNone = 0, ssFile = 1, ssDatabase = 2 };

/// The digest that remembers how the user left it: criteria, sort order, row limit, field sets
/// with the grid's column layout, its own window's place and size, and the quick-locate editor
/// that had the focus. Settings are read while it is built and written when it is destroyed, in
/// the database's settings store or in a .dgs file.
///
/// A stored record whose select part differs from the digest's own base query (other than in
/// its row limit) comes from an older version of the program and is not applied at all. A record
/// is outside input (every user can write the settings store): it restores which rows are shown,
/// in what order and how, never what a statement names. Its field sets are fitted to the
/// discovered ones, its criteria and order are taken only as those sets give them, and whatever
/// is not taken is said in the digest's diagnostics.
class TSimpleDigestEx : public TSimpleDigest {
public:
    /// The first four as TSimpleDigest's. OperCode and SaveName name the stored record (an empty
    /// SaveName: "SL" + the table name); FileName: the settings file of ssFile, empty for the
    /// default file. \throws EDigestError as TSimpleDigest's constructor
    TSimpleDigestEx(const QString& sql, const QString& tableName, const QString& connectionString,
                    QWidget* parent, int operCode, const QString& saveName,
                    TSettingsStorage storage, const QString& fileName = QString());
    /// Stores the settings, unless storing was switched off.
    ~TSimpleDigestEx() override;

    /// Deletes the stored settings (the database record; the settings file for ssFile) and stores
    /// nothing more. \throws EDigestError from GetSaveName
    void DeleteSettings();
    /// SaveName, else "SL" + the table name. \throws EDigestError without either
    QString GetSaveName() const;
    /// Name when not empty, else the default file `SaveSL/SL<table>.dgs`, SaveSL beside the
    /// program when that folder can be written, else in the user's data folder; the folder is
    /// created. \throws EDigestError without a table name
    QString GetSettingsFileName(const QString& name) const;

    /// Applies the settings record of Stream, from its first byte. \returns false when the record
    /// breaks off, is damaged, comes from another base query or would leave no visible column;
    /// what was read before a break stays applied
    bool ReadSettings(QIODevice& stream);
    /// Writes the settings record into Stream and rewinds it; criteria the record's code page
    /// cannot hold are left out. \returns false on any error
    bool WriteSettings(QIODevice& stream);
    /// Applies the record SaveName in the settings store. \returns false when there is none or it
    /// cannot be applied (ReadSettings)
    bool LoadFromDatabase();
    /// Writes the settings into the settings store (tables made on first use). \returns false on
    /// any error
    bool SaveToDatabase();
    /// Applies the settings file Name (GetSettingsFileName). \returns false as LoadFromDatabase
    bool LoadFromFile(const QString& name);
    /// Writes the settings file Name (GetSettingsFileName). \returns false on any error
    bool SaveToFile(const QString& name);

    /// Builds the bar, then puts the focus into the editor FocusIndex names while the window is
    /// not shown yet.
    void BuildFastLocatePanel() override;

    /// The discovered sets and the settings diagnostics stay with the sets applied.
    void ApplyFields() override;

    // The frame's "Удалить настройки".
    bool HasSavedSettings() const override { return true; }
    /// DeleteSettings; a digest in a parent control goes back to its discovered layout.
    void DeleteSavedSettings() override;
    /// Field sets, criteria, order and row limit as discovery gave them, applied and reloaded.
    virtual void ResetToDiscovered();

    /// What of the records read or written was not taken, one line each.
    const QStringList& SettingsNotes() const { return m_settingsNotes; }

    /// The operation code of the stored record.
    int OperCode() const { return m_operCode; }
    /// The save name given, empty for the default.
    const QString& SaveName() const { return m_saveName; }
    /// The settings file given for ssFile, empty for the default.
    const QString& FileName() const { return m_fileName; }
    /// Where the settings are kept; ssNone stops storing them.
    ///@{
    TSettingsStorage Storage() const { return m_storage; }
    void SetStorage(TSettingsStorage storage) { m_storage = storage; }
    ///@}
    /// Whether stored settings were applied while the digest was built.
    bool SettingsLoaded() const { return m_settingsLoaded; }
    /// The quick-locate editor that gets the focus when the window shows.
    ///@{
    int FocusIndex() const { return m_focusIndex; }
    void SetFocusIndex(int index) { m_focusIndex = index; }
    ///@}

protected:
    /// The five stored sets as discovery made them, procedures given again; not yet applied.
    virtual void RestoreDiscoveredSets();

private:
    /// The editor index of the host form's focus widget on the quick-locate bar, -1 for none.
    int FocusedLocateEditor() const;
    void ApplyPlacement(int left, int top, int width, int height);
    void AddSettingsNotes(const QStringList& notes);
    /// The find dialog's criteria for the values of Fields, empty when there are none.
    QString CriteriaOf(const TArrayFields& fields);
    /// The stored condition as the restored sets give it, else what the find set gives.
    QString CheckedCondition(const QString& stored);
    /// The stored order as the sort set or the base query gives it, else what those give.
    QString CheckedOrder(const QString& stored);

    int m_operCode = 0;
    QString m_saveName;
    TSettingsStorage m_storage = ssNone;
    QString m_fileName;
    bool m_settingsLoaded = false;
    int m_focusIndex = 0;
    // The five stored sets, order and row limit as discovery made them, before any record.
    std::unique_ptr<TSLFields> m_discovered;
    QString m_discoveredOrderBy;
    int m_discoveredTop = -1;
    QStringList m_settingsNotes;
};

} // namespace Digest
