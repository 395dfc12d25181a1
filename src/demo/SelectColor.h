#pragma once

#include <QDialog>

class QComboBox;
class QFrame;
class QPushButton;

namespace Digest {

/// A small dialog that offers the named colours of a colour box: OK takes the colour shown,
/// Cancel takes none.
class TfmSelectColor : public QDialog {
public:
    explicit TfmSelectColor(QWidget* parent = nullptr);

    /// The name of the colour selected, as the list shows it ("Black", "Red", …).
    QString SelectedColorName() const;
    /// The colours in the order the list shows them.
    static QStringList ColorNames();

    QComboBox* ListColor() const { return m_listColor; }
    QPushButton* Button1() const { return m_button1; }
    QPushButton* Button2() const { return m_button2; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* m_listColor = nullptr;
    QFrame* m_panel1 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;
};

} // namespace Digest
