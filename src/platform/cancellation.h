#pragma once

// A request to stop work under way, shared by whoever started the work and the steps that
// do it: a step asks whether it was made before it starts something, and a step that has
// started a program hears at once when it is made.

#include <QObject>

class Cancellation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool requested() const { return m_requested; }
    // Only the first request is announced.
    void request()
    {
        if (m_requested)
            return;
        m_requested = true;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    bool m_requested = false;
};
