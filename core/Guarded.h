#pragma once

#include <juce_core/juce_core.h>
#include <utility>

// A value reachable only under its lock, so that the type says which lock
// guards it: lock() hands out a holder that keeps the lock while it lives,
// with() runs a function on the value under it. Mutex is a JUCE lock (its
// ScopedLockType holds it); the default one is re-entrant, so code already
// holding the value may take it again.
template <typename T, typename Mutex = juce::CriticalSection> class Guarded
{
public:
    Guarded() = default;

    class Locked
    {
    public:
        Locked (const Locked&) = delete;
        Locked& operator= (const Locked&) = delete;

        T* operator->() const noexcept { return &value; }
        T& operator*() const noexcept { return value; }

    private:
        friend class Guarded;
        Locked (Mutex& mutex, T& v) : hold (mutex), value (v) {}

        typename Mutex::ScopedLockType hold;
        T& value;
    };

    Locked lock() { return Locked (mutex, value); }

    // fn (T&) under the lock; its result is returned by value, so that no
    // reference into the value outlives the lock.
    template <typename Fn> auto with (Fn&& fn)
    {
        const Locked held (mutex, value);
        return std::forward<Fn> (fn) (value);
    }

private:
    Mutex mutex;
    T value{};

    JUCE_DECLARE_NON_COPYABLE (Guarded)
};
