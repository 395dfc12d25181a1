#pragma once

#include "lists/MyList.h"

#include <QDialog>
#include <QGroupBox>
#include <QPointer>
#include <QStringList>

class QPushButton;
class QSplitter;
class QToolBar;
class QToolButton;

namespace Digest {

/// The dual-list selector: available items on the left, chosen ones on the right in the order
/// they were chosen, with a toolbar, popup menus, double click, Enter and drag and drop to move
/// them. Shown as a dialog of its own (OK needs at least one chosen item), or embedded: its
/// working area pnContainer then lives in a group box of another form and the selector goes
/// with that form.
class TfmSelectLists : public QDialog {
    Q_OBJECT

public:
    /// The toolbar's buttons, top to bottom.
    enum TButton { tbAdd, tbDelete, tbAddAll, tbDeleteAll, tbMoveUp, tbMoveDown, ButtonCount };

    /// Item i of Idents takes Captions[i] as caption where there is one, else its identifier.
    /// With a HostBox the working area moves into it and the box's window owns the selector.
    TfmSelectLists(QGroupBox* hostBox, TmyListKind leftKind, TmyListKind rightKind,
                   const QStringList& captions, const QStringList& idents,
                   QWidget* parent = nullptr);
    ~TfmSelectLists() override;

    /// The items passed at creation, without a control.
    TmyList& SourceList() const { return *m_sourceList; }
    /// The items not chosen (the left list).
    TmyList& LeftList() const { return *m_leftList; }
    /// The items chosen, in order (the right list).
    TmyList& RightList() const { return *m_rightList; }
    /// The box the working area moved into, nullptr for a window of its own.
    QGroupBox* HostBox() const { return m_hostBox; }
    /// The window that owns the host box, nullptr without one.
    QWidget* BoxOwner() const { return m_boxOwner; }

    /// The working area: both lists and the tool bar.
    QWidget* pnContainer() const { return m_pnContainer; }
    /// The tool bar of move and order buttons.
    QToolBar* Toolbar() const { return m_toolbar; }
    /// A button of the tool bar.
    QToolButton* ToolButton(TButton button) const { return m_buttons[button]; }
    /// OK.
    QPushButton* btnOK() const { return m_btnOK; }
    /// Cancel.
    QPushButton* btnCancel() const { return m_btnCancel; }

    /// Closes with OK only when the chosen list holds an item; warns otherwise.
    void btnOKClick();

private:
    void BuildWorkingArea(TmyListKind leftKind, TmyListKind rightKind);
    void BuildToolbar(QWidget* panel);
    /// Empties both lists and fills the left one with copies of SourceList's items.
    void FillLists();
    /// Smallest "PrefixN" (N from 1) that no widget of this form or its working area is named.
    QString UniqueComponentName(const QString& prefix) const;

    std::unique_ptr<TmyList> m_sourceList;
    std::unique_ptr<TmyList> m_leftList;
    std::unique_ptr<TmyList> m_rightList;
    // Not owned: the caller's group box and its window.
    QPointer<QGroupBox> m_hostBox;
    QPointer<QWidget> m_boxOwner;
    // Child of this form, or of the host box while embedded.
    QPointer<QWidget> m_pnContainer;
    QWidget* m_pnLeftList = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_pnToolbar = nullptr;
    QWidget* m_pnRightList = nullptr;
    QToolBar* m_toolbar = nullptr;
    QToolButton* m_buttons[ButtonCount] = {};
    QWidget* m_panel1 = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

/// Creates a selector (see TfmSelectLists). With a HostBox the selector is embedded and belongs
/// to the box's window; without one it belongs to Owner and is shown as a dialog. \returns
/// nullptr when there is neither a host box nor an owner to keep the selector.
TfmSelectLists* CreateSelectLists(QGroupBox* hostBox, TmyListKind leftKind, TmyListKind rightKind,
                                  const QStringList& captions = {}, const QStringList& idents = {},
                                  QWidget* owner = nullptr);

} // namespace Digest
