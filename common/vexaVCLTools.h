// The disable list: switches a group of controls and actions off for a long
// operation and later gives each back exactly the enabled state it had, so a
// control that was disabled before stays disabled.
#pragma once

#include <QPointer>

#include <memory>
#include <vector>

class QObject;

// One remembered control or action and its own enabled state when it was added.
class TvexaDisableListItem
{
public:
    TvexaDisableListItem(QObject *AObject, bool AEnabled) : fObject(AObject), fEnabled(AEnabled) {}

    // Not owned; cleared by Qt when the object goes away before the list is done.
    QPointer<QObject> fObject;
    bool fEnabled;
};

class TvexaDisableList
{
public:
    TvexaDisableList() = default;
    TvexaDisableList(const TvexaDisableList &) = delete;
    TvexaDisableList &operator=(const TvexaDisableList &) = delete;

    // Queues a control (QWidget) or an action (QAction) with its current enabled
    // state; anything else, or null, is ignored. Nothing is disabled yet.
    void Add(QObject *AObject);
    // Disables everything queued since the last call and remembers it. While the
    // list is already disabled it only discards the queue.
    void DoDisable();
    // Gives every object of the last DoDisable its remembered state back.
    void DoEnable();

    bool Disabled() const { return fDisabled; }
    size_t QueuedCount() const { return fConrolQueue.size(); }
    size_t DisabledCount() const { return fControlList.size(); }

private:
    std::vector<std::unique_ptr<TvexaDisableListItem>> fControlList;
    std::vector<std::unique_ptr<TvexaDisableListItem>> fConrolQueue;
    bool fDisabled = false;
};
