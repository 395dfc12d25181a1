#pragma once

#include <QList>
#include <QString>
#include <array>

class QAction;
class QMenu;
class QWidget;

namespace Digest {

/// The commands of a digest's frame. The first twelve have speed buttons and are the standard
/// buttons of a digest in this order; faExtSLInfo is the command of the menu item nExtSLInfo,
/// which belongs to no action list but has its own shortcut.
enum TFrameAction {
    faApplay,
    faInsert,
    faDelete,
    faUpdate,
    faGroupUpdate,
    faFind,
    faSort,
    faClear,
    faSelectAll,
    faUnSelectAll,
    faCount,
    faClose,
    faLocate,
    faSelectOne,
    faShowRequest,
    faSetTopCount,
    faWarnings,
    faSetColumns,
    faReload,
    faDeleteSL,
    faFindSelected,
    faExtSLInfo,
};

/// Actions with speed buttons.
inline constexpr int FrameButtonCount = faClose + 1;
/// Actions of the frame's action list.
inline constexpr int ActionListCount = faFindSelected + 1;
inline constexpr int FrameActionCount = faExtSLInfo + 1;

/// The frame's actions and its popup menu. Each action carries its caption, hint, image and
/// shortcut; the shortcuts work while the focus is inside the frame, so two digests on one form
/// each answer their own keys. Menu items follow their actions: enabled, shown and shortcut text
/// come from the action, and a hidden action hides its item. Items hidden by design leave their
/// commands to the keyboard alone.
class TFrameActions {
public:
    /// The actions become children of Frame and the menu a popup of it.
    explicit TFrameActions(QWidget& frame);
    TFrameActions(const TFrameActions&) = delete;
    TFrameActions& operator=(const TFrameActions&) = delete;
    ~TFrameActions();

    /// The action of a command.
    QAction* Action(TFrameAction action) const { return m_actions[action]; }
    /// The action named Name ("actFind"), nullptr if none.
    QAction* FindAction(const QString& name) const;
    /// The component name of an action ("actFind", "nExtSLInfo").
    static QString Name(TFrameAction action);
    /// The name of the speed button of one of the first twelve actions ("btnFind").
    static QString ButtonName(TFrameAction action);

    /// The grid's popup menu (owned by the frame).
    QMenu* PopupMenu() const { return m_menu; }
    /// The menu's items in their order, hidden ones and separators included.
    const QList<QAction*>& MenuItems() const { return m_items; }
    /// The menu item named Name ("actFind1"), nullptr if none.
    QAction* FindMenuItem(const QString& name) const;

private:
    void AddMenuItem(const char* name, QAction* action, const QString& caption, bool shown);
    void AddSeparator(const char* name);

    std::array<QAction*, FrameActionCount> m_actions{};
    QMenu* m_menu = nullptr;
    QList<QAction*> m_items;
};

} // namespace Digest
