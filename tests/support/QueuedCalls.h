// Lets a test run the event loop until everything queued so far has been delivered,
// for checks that something queued did not happen.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTest>

namespace testsupport {

// True once every call and event posted before this one has been delivered: posted
// events reach their receivers in the order they were posted. False when the loop did
// not get there within the bound.
inline bool runQueuedCalls()
{
    bool reached = false;
    QObject marker;
    QMetaObject::invokeMethod(&marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; }, 20000);
}

} // namespace testsupport
