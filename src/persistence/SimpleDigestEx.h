#pragma once

#include "browser/SimpleDigest.h"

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
/// its row limit) comes from an older version of the program and is not applied at all.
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
    /// Name when not empty, else the default file SaveSL/SL<table>.dgs, SaveSL beside the
    /// program when that folder can be written, else in the user's data folder; the folder is
    /// created. \throws EDigestError without a table name
    QString GetSettingsFileName(const QString& name) const;

    /// Applies the settings record of Stream, from its first byte. \returns false when the record
    /// breaks off, is damaged or comes from another base query; what was read before the break
    /// stays applied
    bool ReadSettings(QIODevice& stream);
    /// Writes the settings record into Stream and rewinds it. \returns false on any error
    bool WriteSettings(QIODevice& stream);
    bool LoadFromDatabase();
    bool SaveToDatabase();
    bool LoadFromFile(const QString& name);
    bool SaveToFile(const QString& name);

    /// Builds the bar, then puts the focus into the editor FocusIndex names while the window is
    /// not shown yet.
    void BuildFastLocatePanel() override;

    // The frame's "Удалить настройки".
    bool HasSavedSettings() const override { return true; }
    void DeleteSavedSettings() override { DeleteSettings(); }

    int OperCode() const { return m_operCode; }
    const QString& SaveName() const { return m_saveName; }
    const QString& FileName() const { return m_fileName; }
    TSettingsStorage Storage() const { return m_storage; }
    void SetStorage(TSettingsStorage storage) { m_storage = storage; }
    bool SettingsLoaded() const { return m_settingsLoaded; }
    int FocusIndex() const { return m_focusIndex; }
    void SetFocusIndex(int index) { m_focusIndex = index; }

private:
    /// The editor index of the host form's focus widget on the quick-locate bar, -1 for none.
    int FocusedLocateEditor() const;
    void ApplyPlacement(int left, int top, int width, int height);

    int m_operCode = 0;
    QString m_saveName;
    TSettingsStorage m_storage = ssNone;
    QString m_fileName;
    bool m_settingsLoaded = false;
    int m_focusIndex = 0;
};

} // namespace Digest
