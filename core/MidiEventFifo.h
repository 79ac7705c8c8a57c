#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

// A bounded ring through which any number of threads hand records to one
// reading thread without a lock, a system call or an allocation: the
// audio thread's road to the MIDI output. A record is a run of bytes that
// spans one or more consecutive cells; it is reserved with one atomic step
// and becomes visible to the reader only as a whole, so records never
// interleave and each producer's records keep their order.
class MidiEventFifo
{
public:
    static constexpr size_t cellBytes = 56;

    // Capacity in cells, rounded up to a power of two (at least 2).
    explicit MidiEventFifo (size_t capacityInCells);

    size_t capacity() const noexcept { return mask + 1; }

    // Cells that a record of this many bytes takes.
    static size_t cellsFor (size_t recordBytes) noexcept
    {
        return (recordBytes + lengthBytes + cellBytes - 1) / cellBytes;
    }

    // Writes the record's bytes into its reserved cells.
    class Writer
    {
    public:
        void put (const void* data, size_t size) noexcept
        {
            auto* from = static_cast<const juce::uint8*> (data);
            while (size > 0)
            {
                const auto n = std::min (size, cellBytes - offset);
                std::memcpy (fifo.cellAt (position).data + offset, from, n);
                from += n;
                size -= n;
                offset += n;
                if (offset == cellBytes)
                {
                    offset = 0;
                    ++position;
                }
            }
        }

        template <typename T>
        void put (const T& value) noexcept { put (&value, sizeof (T)); }

    private:
        friend class MidiEventFifo;
        Writer (MidiEventFifo& f, juce::uint64 start) : fifo (f), position (start) {}
        MidiEventFifo& fifo;
        juce::uint64 position;
        size_t offset = 0;
    };

    // Reads a record's bytes, in the order they were put.
    class Reader
    {
    public:
        void get (void* data, size_t size) noexcept
        {
            auto* to = static_cast<juce::uint8*> (data);
            size = std::min (size, left);
            left -= size;
            while (size > 0)
            {
                const auto n = std::min (size, cellBytes - offset);
                std::memcpy (to, fifo.cellAt (position).data + offset, n);
                to += n;
                size -= n;
                offset += n;
                if (offset == cellBytes)
                {
                    offset = 0;
                    ++position;
                }
            }
        }

        template <typename T>
        T get() noexcept
        {
            T value {};
            get (&value, sizeof (T));
            return value;
        }

        size_t remaining() const noexcept { return left; }

    private:
        friend class MidiEventFifo;
        Reader (MidiEventFifo& f, juce::uint64 start, size_t size) : fifo (f), position (start), left (size) {}
        MidiEventFifo& fifo;
        juce::uint64 position;
        size_t offset = 0;
        size_t left;
    };

    // Any thread: reserves room for a record of recordBytes, lets fill write
    // exactly that many bytes through a Writer, and publishes it. False, with
    // nothing written, when the ring has no room for it now, or would keep
    // fewer than keepFree cells free after it (room left for other writers).
    template <typename Fill>
    bool tryPush (size_t recordBytes, Fill&& fill, size_t keepFree = 0) noexcept
    {
        const auto cells = cellsFor (recordBytes);
        juce::uint64 start;
        if (! reserve (cells, keepFree, start))
            return false;
        Writer writer (*this, start);
        const auto length = (juce::uint32) recordBytes;
        writer.put (length);
        fill (writer);
        // The first cell last: the reader sees it only when the rest is there.
        for (auto i = (juce::uint64) cells; i-- > 0;)
            cellAt (start + i).sequence.store (start + i + 1, std::memory_order_release);
        return true;
    }

    // The reading thread only: hands each published record to handle (which
    // reads it through a Reader) and frees its cells. Returns the number of
    // records taken.
    template <typename Handle>
    int drain (Handle&& handle, int maxRecords = std::numeric_limits<int>::max())
    {
        int taken = 0;
        while (taken < maxRecords)
        {
            auto& head = cellAt (readPosition);
            if (head.sequence.load (std::memory_order_acquire) != readPosition + 1)
                break;
            juce::uint32 length;
            std::memcpy (&length, head.data, lengthBytes);
            const auto cells = cellsFor (length);
            for (juce::uint64 i = 1; i < cells; ++i) // published before the head
                (void) cellAt (readPosition + i).sequence.load (std::memory_order_acquire);

            Reader reader (*this, readPosition, length + lengthBytes);
            (void) reader.get<juce::uint32>();
            handle (reader);

            for (juce::uint64 i = 0; i < cells; ++i)
                cellAt (readPosition + i).sequence.store (readPosition + i + capacity(), std::memory_order_release);
            readPosition += cells;
            ++taken;
        }
        if (taken > 0)
            freedPosition.store (readPosition, std::memory_order_release);
        return taken;
    }

    // Any thread: about how many cells are reserved and not yet freed (a
    // writer deciding whether the reader should wake).
    size_t usedCells() const noexcept
    {
        // Freed first: the write position read after it is never behind it.
        const auto freed = freedPosition.load (std::memory_order_acquire);
        const auto written = writePosition.load (std::memory_order_relaxed);
        return written > freed ? (size_t) (written - freed) : 0;
    }

    // True when no record is published and waiting (reading thread only).
    bool isEmptyForReader() const noexcept
    {
        return cells[readPosition & mask].sequence.load (std::memory_order_acquire) != readPosition + 1;
    }

private:
    static constexpr size_t lengthBytes = sizeof (juce::uint32);
    static constexpr size_t cacheLine = 64;

    struct alignas (cacheLine) Cell
    {
        std::atomic<juce::uint64> sequence { 0 };
        juce::uint8 data[cellBytes];
    };

    Cell& cellAt (juce::uint64 position) noexcept { return cells[position & mask]; }

    bool reserve (size_t count, size_t keepFree, juce::uint64& start) noexcept
    {
        if (count == 0 || count + keepFree > capacity())
            return false;
        auto position = writePosition.load (std::memory_order_relaxed);
        for (;;)
        {
            // Cells are freed in order, so the farthest cell being free means
            // all before it are: the record's and the ones it must leave free.
            const auto last = position + count - 1 + keepFree;
            const auto sequence = cellAt (last).sequence.load (std::memory_order_acquire);
            const auto diff = (juce::int64) (sequence - last);
            if (diff == 0)
            {
                if (writePosition.compare_exchange_weak (position, position + count, std::memory_order_relaxed))
                {
                    start = position;
                    return true;
                }
            }
            else if (diff < 0)
            {
                return false;
            }
            else
            {
                position = writePosition.load (std::memory_order_relaxed);
            }
        }
    }

    std::unique_ptr<Cell[]> cells;
    size_t mask;
    alignas (cacheLine) std::atomic<juce::uint64> writePosition { 0 };
    alignas (cacheLine) juce::uint64 readPosition = 0;
    std::atomic<juce::uint64> freedPosition { 0 }; // readPosition, for writers

    JUCE_DECLARE_NON_COPYABLE (MidiEventFifo)
};
