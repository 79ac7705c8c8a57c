#pragma once

#include <atomic>
#include <juce_core/juce_core.h>
#include <memory>

// The listener list of every widget and timer: plain, non-owning pointers
// without duplicates, added (and removed) under the list's own lock. A
// broadcast runs on the message thread without the lock and calls the last
// registered listener first, fetching each element from the array's current
// storage, so a listener may remove itself or add others during its call
// (those are not called in this broadcast). A listener may even delete the
// broadcaster: the broadcast notices and touches nothing more, and call()
// returns false so the broadcaster touches nothing of itself either.
//
// juce::Array grows to (n + n/2 + 8) rounded down to a multiple of 8 and,
// after a removal, shrinks to the larger of the count and 8 once it holds
// more than twice the count: the storage rule the widgets rely on.
template <typename ListenerType> class ListenerList
{
public:
    ListenerList() = default;
    ~ListenerList() { alive->store (false); }

    void add (ListenerType* listener)
    {
        if (listener == nullptr)
            return;
        const juce::ScopedLock sl (lock);
        listeners.addIfNotAlreadyThere (listener);
    }

    void remove (ListenerType* listener)
    {
        const juce::ScopedLock sl (lock);
        listeners.removeFirstMatchingValue (listener);
    }

    bool contains (ListenerType* listener) const
    {
        const juce::ScopedLock sl (lock);
        return listeners.contains (listener);
    }

    int size() const noexcept { return listeners.size(); }

    // Calls callback (listener) from the last registered to the first.
    // Returns false when a listener deleted this list's owner meanwhile.
    template <typename Callback> bool call (Callback&& callback)
    {
        const auto stillAlive = alive;
        for (int i = listeners.size() - 1; i >= 0; --i)
        {
            // A listener that removed others may have shortened the list.
            i = juce::jmin (i, listeners.size() - 1);
            if (i < 0)
                break;
            auto* listener = listeners.getUnchecked (i);
            callback (*listener);
            if (!stillAlive->load())
                return false;
        }
        return true;
    }

private:
    juce::Array<ListenerType*> listeners;
    juce::CriticalSection lock;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (ListenerList)
};
