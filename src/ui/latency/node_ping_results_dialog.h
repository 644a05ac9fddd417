#pragma once

// The latency dialog, drawn inside the window: an overlay that covers its parent (the
// window's card), dims it and centres a rounded panel with the ranking of a latency
// check. It follows the results holder until the user closes it (the close mark, "ГОТОВО",
// Escape or a click outside the panel); closing stops nothing, gives the keyboard focus
// back where it was, and the dialog deletes itself. While the check runs, "ОСТАНОВИТЬ"
// stops it.

#include "ui/widgets/dialog_overlay.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class NodePingResultsHolder;
class NodePingResultsList;

class NodePingResultsDialog : public DialogOverlay {
    Q_OBJECT
public:
    // onStop stops the running check; without it the dialog offers no stop.
    NodePingResultsDialog(std::shared_ptr<NodePingResultsHolder> results, QString groupLabel, QWidget* parent,
                          std::function<void()> onStop = {});
    ~NodePingResultsDialog() override;

    NodePingResultsList* list() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dismiss() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel's place: as wide and tall as it needs, within the limits and the parent.
    void placePanel();
    // Scrolls the list for a key that scrolls a list; false for any other key.
    bool scrollFor(int key);

    NodePingResultsList* m_list;
    QPointer<QWidget> m_returnFocus;
};
