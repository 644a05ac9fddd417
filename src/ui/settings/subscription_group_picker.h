#pragma once

// The choice of the active subscription group: a key icon and "АКТИВНЫЙ КЛЮЧ", then a
// drop-down over the groups that fills the rest of the row, and two icon actions for the
// group shown: "Обновить" (only for a group made from a subscription address) and
// "Удалить"; under them, what the group's provider says of its traffic and end, and, for
// a group made from a subscription address, when it was last fetched. The list of groups
// shows the provider's words under each group's name too. All on a rounded translucent
// panel. Choosing an entry hands its group id to onSelected, the actions hand
// the shown group's id to theirs.

#include "ui/window/shell_inputs.h"

#include <QComboBox>
#include <QWidget>
#include <functional>

class ElidedLine;
class IconButton;

class SubscriptionGroupPicker : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& id)> onSelected;
        std::function<void(const QString& id)> onRefresh;
        std::function<void(const QString& id)> onRemove;
    };

    explicit SubscriptionGroupPicker(Actions actions, QWidget* parent = nullptr);

    // The entries (rebuilt only when they differ) and the group shown.
    void setGroups(const QList<GroupEntry>& groups, const QString& value);

    const QList<GroupEntry>& groups() const { return m_groups; }
    // The group id shown, empty without entries.
    QString value() const;
    QComboBox* comboBox() const { return m_combo; }
    IconButton* refreshButton() const { return m_refresh; }
    IconButton* removeButton() const { return m_remove; }
    // "обновлено 3 ч назад" for the group shown, empty when there is nothing to say.
    QString refreshedText() const;
    // What the provider of the group shown says, as the line under the row shows it.
    QList<SubscriptionFactPart> factParts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The actions and the line under them follow the group shown.
    void showEntryDetails();

    Actions m_actions;
    QList<GroupEntry> m_groups;
    QComboBox* m_combo;
    IconButton* m_refresh;
    IconButton* m_remove;
    QWidget* m_facts;
    ElidedLine* m_refreshed;
};
