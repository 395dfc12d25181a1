/*
 * Creates the frame's commands as QActions from one design table, and builds a popup menu whose
 * items mirror those actions. The constructor walks the table in TFrameAction order, so m_actions
 * can be indexed by that enum. Each action is added to the frame widget, which owns it, and its
 * shortcut fires only while focus is within the frame. Menu items are separate QActions that copy
 * their action's text, icon, enabled state and visibility whenever the action changes, and trigger
 * the action when chosen. Lookups by object name search either the actions or the menu items.
 */
#include "browser/FrameActions.h"

#include "widgets/ImageList.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace Digest {

namespace {

// One row of the design table; Image is an icon index, or -1 for no icon, and an empty Caption or
// Hint leaves that text empty.
struct TActionDesign {
    const char* Name;
    const char* Caption;
    const char* Hint;
    int Image;
    QKeyCombination Shortcut;
};

// A default-constructed combination marks the actions that have no shortcut.
constexpr QKeyCombination NoKey;
constexpr Qt::KeyboardModifiers CtrlAlt = Qt::ControlModifier | Qt::AltModifier;

// In TFrameAction order.
const TActionDesign ActionDesigns[FrameActionCount] = {
    {"actApplay", "", "Принять", TdmSL::imgApply, Qt::CTRL | Qt::Key_Q},
    {"actInsert", "", "Добавить запись", TdmSL::imgInsert, Qt::CTRL | Qt::Key_I},
    {"actDelete", "", "Удалить запись", TdmSL::imgDelete, Qt::CTRL | Qt::Key_D},
    {"actUpdate", "", "Редактировать запись", TdmSL::imgUpdate, Qt::CTRL | Qt::Key_U},
    {"actGroupUpdate", "", "Групповое редактирование выделенных записей", TdmSL::imgGroupUpdate,
     CtrlAlt | Qt::Key_U},
    {"actFind", "", "Задать критерии отбора", TdmSL::imgFind, Qt::CTRL | Qt::Key_F},
    {"actSort", "", "Задать критерии сортировки", TdmSL::imgSort, Qt::CTRL | Qt::Key_S},
    {"actClear", "", "Отменить условия поиска и сортировки", TdmSL::imgClear, CtrlAlt | Qt::Key_C},
    {"actSelectAll", "", "Отметить все записи", TdmSL::imgSelectAll, Qt::CTRL | Qt::Key_A},
    {"actUnSelectAll", "", "Отменить пометку записей", TdmSL::imgUnSelectAll, Qt::CTRL | Qt::Key_Z},
    {"actCount", "", "Подсчитать кол-во записей", TdmSL::imgCount, Qt::CTRL | Qt::Key_H},
    {"actClose", "", "Выход (ESC)", TdmSL::imgClose, NoKey},
    {"actLocate", "Переход", "Переход на запись", TdmSL::imgLocate, Qt::CTRL | Qt::Key_L},
    {"actSelectOne", "actSelectOne", "", -1, QKeyCombination(Qt::Key_Insert)},
    {"actShowRequest", "actShowRequest", "", -1, Qt::CTRL | Qt::Key_M},
    {"actSetTopCount", "Кол-во отображаемых записей", "Установить кол-во отображаемых записей", -1,
     Qt::CTRL | Qt::Key_T},
    {"actWarnings", "Список возможных ошибок", "", -1, Qt::CTRL | Qt::Key_W},
    {"actSetColumns", "Настройка колонок", "Установить порядок колонок", -1, Qt::CTRL | Qt::Key_G},
    {"actReload", "Перезагрузить справочник", "Повторно открыть справочник", -1,
     Qt::CTRL | Qt::Key_R},
    {"actDeleteSL", "Удалить настройки", "", -1, CtrlAlt | Qt::Key_Q},
    {"actFindSelected", "Отбор помеченных записей", "", -1, NoKey},
    {"nExtSLInfo", "Расширенная информация ", "", -1, CtrlAlt | Qt::Key_I},
};

} // namespace

TFrameActions::TFrameActions(QWidget& frame) {
    for (int i = 0; i < FrameActionCount; ++i) {
        const TActionDesign& design = ActionDesigns[i];
        auto* action = new QAction(&frame);
        action->setObjectName(QString::fromUtf8(design.Name));
        action->setText(QString::fromUtf8(design.Caption));
        // An action without a hint shows none rather than its caption.
        action->setToolTip(QString::fromUtf8(design.Hint));
        if (design.Image >= 0)
            action->setIcon(dmSL().Image(design.Image));
        // Only a real shortcut is set, so actions marked NoKey keep an empty key sequence.
        if (design.Shortcut != NoKey)
            action->setShortcut(QKeySequence(design.Shortcut));
        // The shortcut fires only while focus is in the frame or one of its children, so frames
        // shown side by side each handle their own keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A QAction's shortcut works only once the action is added to a widget; the frame is also
        // the action's parent and owns it.
        frame.addAction(action);
        m_actions[size_t(i)] = action;
    }
    // Shown by the digests that keep settings of their own.
    m_actions[faDeleteSL]->setVisible(false);

    m_menu = new QMenu(&frame);
    m_menu->setObjectName(QStringLiteral("pMenu"));
    // Menu order follows these calls. An item with a caption of its own shows that caption, and
    // the others show the action's text; an item added with shown false stays hidden whatever its
    // action does.
    AddMenuItem("actOk1", m_actions[faApplay], QStringLiteral("Принять"), true);
    AddMenuItem("actInsert1", m_actions[faInsert], QStringLiteral("Добавить"), true);
    AddMenuItem("actDelete1", m_actions[faDelete], QStringLiteral("Удалить"), true);
    AddMenuItem("actUpdate1", m_actions[faUpdate], QStringLiteral("Изменить"), true);
    AddMenuItem("N3", m_actions[faGroupUpdate], QStringLiteral("Групповое редактирование"), true);
    AddMenuItem("actFind1", m_actions[faFind], QStringLiteral("Поиск"), true);
    AddMenuItem("N7", m_actions[faLocate], {}, false);
    AddMenuItem("actSort1", m_actions[faSort], QStringLiteral("Сортировка"), true);
    AddMenuItem("N4", m_actions[faClear], QStringLiteral("Сброс условий"), true);
    AddMenuItem("actSelectAll1", m_actions[faSelectAll], QStringLiteral("Пометить все"), true);
    AddMenuItem("actUnselectAll1", m_actions[faUnSelectAll], QStringLiteral("Снять пометку"), true);
    AddMenuItem("actRecordCount1", m_actions[faCount], QStringLiteral("Кол-во записей"), true);
    AddMenuItem("N10", m_actions[faFindSelected], {}, true);
    AddMenuItem("N6", m_actions[faReload], {}, true);
    AddSeparator("N1");
    AddMenuItem("N2", m_actions[faSetColumns], {}, true);
    AddMenuItem("N9", m_actions[faSetTopCount], {}, true);
    AddMenuItem("N8", m_actions[faDeleteSL], {}, true);
    AddSeparator("N5");
    AddMenuItem("actShowRequest1", m_actions[faShowRequest], {}, false);
    AddMenuItem("actSelectOne1", m_actions[faSelectOne], {}, false);
    AddMenuItem("actWarnings1", m_actions[faWarnings], {}, false);
    AddMenuItem("nExtSLInfo", m_actions[faExtSLInfo], {}, false);
}

TFrameActions::~TFrameActions() = default;

// Searches the actions one by one and returns the first whose object name matches, or nullptr.
QAction* TFrameActions::FindAction(const QString& name) const {
    for (QAction* action : m_actions)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

QString TFrameActions::Name(TFrameAction action) {
    // Indexes the table directly, so action must be a TFrameAction below FrameActionCount.
    return QString::fromUtf8(ActionDesigns[action].Name);
}

// For example, actInsert gives btnInsert.
QString TFrameActions::ButtonName(TFrameAction action) {
    // "act" + name gives the action, "btn" + name its button.
    return QStringLiteral("btn") + Name(action).mid(3);
}

// Searches the menu items, separators included, by object name.
QAction* TFrameActions::FindMenuItem(const QString& name) const {
    for (QAction* item : m_items)
        if (item->objectName() == name)
            return item;
    return nullptr;
}

// An item of its own that follows the action: a hidden item must not take the action's
// shortcut away, which hiding the action itself would.
void TFrameActions::AddMenuItem(const char* name, QAction* action, const QString& caption,
                                bool shown) {
    // Parented to the menu, which owns it.
    auto* item = new QAction(m_menu);
    item->setObjectName(QString::fromUtf8(name));
    // Captures by value so the lambda still works after AddMenuItem returns, each time the action
    // changes.
    const auto follow = [item, action, caption, shown] {
        QString text = caption.isEmpty() ? action->text() : caption;
        // The menu shows what follows a tab as the item's shortcut.
        if (!action->shortcut().isEmpty())
            text += u'\t' + action->shortcut().toString(QKeySequence::NativeText);
        item->setText(text);
        item->setIcon(action->icon());
        item->setEnabled(action->isEnabled());
        // An item shows only when it is meant to be shown and its action is visible; for example,
        // N8 appears once faDeleteSL is made visible.
        item->setVisible(shown && action->isVisible());
    };
    // Called once here so the item matches the action before any change happens.
    follow();
    // The item is the context object, so this connection is dropped when the item is destroyed.
    QObject::connect(action, &QAction::changed, item, follow);
    // Choosing the item triggers the action itself, so the command runs through the same handlers
    // as its shortcut and buttons.
    QObject::connect(item, &QAction::triggered, action, [action] { action->trigger(); });
    m_menu->addAction(item);
    m_items.append(item);
}

void TFrameActions::AddSeparator(const char* name) {
    QAction* separator = m_menu->addSeparator();
    separator->setObjectName(QString::fromUtf8(name));
    // Separators are kept in m_items too, so FindMenuItem can find them by name.
    m_items.append(separator);
}

} // namespace Digest
