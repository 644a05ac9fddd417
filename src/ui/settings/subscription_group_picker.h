#pragma once

// The choice of the active subscription group: a key icon and "АКТИВНЫЙ КЛЮЧ", then a
// drop-down over the groups that fills the rest of the row, on a rounded translucent
// panel. Choosing an entry hands its group id to onSelected.

#include "ui/window/shell_inputs.h"

#include <QComboBox>
#include <QWidget>
#include <functional>

class SubscriptionGroupPicker : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionGroupPicker(std::function<void(const QString& id)> onSelected,
                                     QWidget* parent = nullptr);

    // The entries (rebuilt only when they differ) and the group shown.
    void setGroups(const QList<GroupEntry>& groups, const QString& value);

    const QList<GroupEntry>& groups() const { return m_groups; }
    // The group id shown, empty without entries.
    QString value() const;
    QComboBox* comboBox() const { return m_combo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const QString&)> m_onSelected;
    QList<GroupEntry> m_groups;
    QComboBox* m_combo;
};
