#pragma once

// Asks, over the settings page, whether a subscription group is to be removed: the page
// dimmed, a small rounded panel with the question and two actions, "УДАЛИТЬ" and
// "ОТМЕНА". The keyboard starts on "ОТМЕНА" and stays in the panel; Escape and a click
// outside cancel. It deletes itself once answered.

#include "ui/widgets/dialog_overlay.h"

#include <QPointer>
#include <functional>

class QLabel;
class SmallAction;

class GroupRemovalConfirmation : public DialogOverlay {
    Q_OBJECT
public:
    // groupLabel: the group as the picker names it. onConfirmed runs only on "УДАЛИТЬ".
    GroupRemovalConfirmation(const QString& groupLabel, std::function<void()> onConfirmed, QWidget* parent);

    SmallAction* removeAction() const { return m_remove; }
    SmallAction* cancelAction() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dismiss() override;
    bool focusNextPrevChild(bool next) override;

private:
    void answer(bool remove);
    void placePanel();

    std::function<void()> m_onConfirmed;
    SmallAction* m_remove;
    SmallAction* m_cancel;
    QPointer<QWidget> m_returnFocus;
};
