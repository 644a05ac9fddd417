#pragma once

// Asks, over the settings page, whether a subscription group is to be removed: the page
// dimmed, a small rounded panel with the question and two actions, "УДАЛИТЬ" and
// "ОТМЕНА". The keyboard starts on "ОТМЕНА" and stays in the panel; Escape and a click
// outside cancel. It deletes itself once answered.

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class SmallAction;

class GroupRemovalConfirmation : public QWidget {
    Q_OBJECT
public:
    // groupLabel: the group as the picker names it. onConfirmed runs only on "УДАЛИТЬ".
    GroupRemovalConfirmation(const QString& groupLabel, std::function<void()> onConfirmed, QWidget* parent);

    QWidget* panel() const { return m_panel; }
    SmallAction* removeAction() const { return m_remove; }
    SmallAction* cancelAction() const { return m_cancel; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(bool remove);
    void placePanel();

    std::function<void()> m_onConfirmed;
    QWidget* m_panel;
    SmallAction* m_remove;
    SmallAction* m_cancel;
    QPointer<QWidget> m_returnFocus;
};
