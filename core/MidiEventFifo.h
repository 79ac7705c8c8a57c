#pragma once

#include "core/Prefetch.h"

#include <atomic>
#include <cstring>
#include <juce_core/juce_core.h>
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
    // Each record's bytes follow its length in the ring.
    static constexpr size_t lengthBytes = sizeof (juce::uint32);
    // In a record's length: it holds a batch's records (tryPushAll).
    static constexpr juce::uint32 packedFlag = 0x80000000u;

public:
    static constexpr size_t cellBytes = 56;
    // A record's place in the order of hand-over (Reader::order): its first
    // cell's position, shifted, plus its index among a batch's records.
    static constexpr int orderShift = 9;

    class Batch;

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
            if (gathering != nullptr)
            {
                std::memcpy (gathering + offset, from, size);
                offset += size;
                return;
            }
            while (size > 0)
            {
                const auto n = std::min (size, cellBytes - offset);
                std::memcpy (fifo->cellAt (position).data + offset, from, n);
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

        template <typename T> void put (const T& value) noexcept { put (&value, sizeof (T)); }

    private:
        friend class MidiEventFifo;
        friend class Batch;
        Writer (MidiEventFifo& f, juce::uint64 start) : fifo (&f), position (start) {}
        // Into a batch's memory, byte after byte.
        explicit Writer (juce::uint8* to) : gathering (to) {}
        MidiEventFifo* fifo = nullptr;
        juce::uint64 position = 0;
        juce::uint8* gathering = nullptr;
        size_t offset = 0;
    };

    // Records of one writer, gathered outside the ring and put into it
    // together by tryPushAll. Each reservation is a locked step, which waits
    // until the writer's earlier stores have reached the cache lines' owner,
    // most likely the reader's core: a writer that hands over several
    // records at once (an audio thread's block) pays that once instead of
    // once a record, and its records share cells instead of each starting a
    // cell of its own. They are gathered laid out as the ring will hold them,
    // so that they enter it a whole cell at a time.
    class Batch
    {
    public:
        static constexpr size_t capacityBytes = 2048;

        Batch() = default;

        // Gathers a record as tryPush would put it into the ring, with a tag
        // of the caller's; false, with nothing gathered, when the batch has
        // no room for it.
        template <typename Fill> bool add (size_t recordBytes, Fill&& fill, juce::uint8 tag = 0) noexcept
        {
            const auto left = capacityBytes - used; // used never passes the room
            if (count == maxRecords || left < lengthBytes || recordBytes > left - lengthBytes)
                return false;
            auto* at = stream + lengthBytes + used;
            const auto length = (juce::uint32)recordBytes;
            std::memcpy (at, &length, sizeof (length));
            Writer writer (at + lengthBytes);
            fill (writer);
            used += lengthBytes + recordBytes;
            tags[count++] = tag;
            const auto whole = (juce::uint32)used | packedFlag;
            std::memcpy (stream, &whole, sizeof (whole));
            return true;
        }

        bool isEmpty() const noexcept { return used == 0; }
        void clear() noexcept { used = count = 0; }

        // Calls handle (bytes, size, tag) for each record, oldest first.
        template <typename Handle> void forEach (Handle&& handle) const
        {
            size_t at = lengthBytes;
            for (size_t i = 0; i < count; ++i)
            {
                juce::uint32 length;
                std::memcpy (&length, stream + at, sizeof (length));
                handle (stream + at + lengthBytes, (size_t)length, tags[i]);
                at += lengthBytes + length;
            }
        }

        Batch (const Batch&) = delete;
        Batch& operator= (const Batch&) = delete;

    private:
        friend class MidiEventFifo;
        // The smallest record takes a byte beside its length.
        static constexpr size_t maxRecords = capacityBytes / (lengthBytes + 1);
        static_assert (maxRecords < ((size_t)1 << orderShift), "a batch's records are told apart in their order");

        size_t used = 0; // the records, each behind its length
        size_t count = 0;
        juce::uint8 tags[maxRecords];
        // The batch's length with packedFlag, then the records: the bytes
        // its cells will hold. Never read before it is written.
        juce::uint8 stream[lengthBytes + capacityBytes];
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

        template <typename T> T get() noexcept
        {
            T value{};
            get (&value, sizeof (T));
            return value;
        }

        size_t remaining() const noexcept { return left; }

        // The record's place in the order of hand-over: what was handed over
        // before it has a smaller one, what after it a larger one (see
        // orderOfNext).
        juce::uint64 order() const noexcept { return handedAt; }

    private:
        friend class MidiEventFifo;
        Reader (MidiEventFifo& f, juce::uint64 start, size_t size, size_t startOffset = 0)
            : fifo (f), position (start), offset (startOffset), left (size), handedAt (start << orderShift)
        {
        }

        // The next size bytes, as a reader of their own; this one goes on
        // after them.
        Reader take (size_t size) noexcept
        {
            size = std::min (size, left);
            Reader part (fifo, position, size, offset);
            left -= size;
            offset += size;
            position += offset / cellBytes;
            offset %= cellBytes;
            return part;
        }
        MidiEventFifo& fifo;
        juce::uint64 position;
        size_t offset = 0;
        size_t left;
        juce::uint64 handedAt;
    };

    // Any thread: reserves room for a record of recordBytes, lets fill write
    // exactly that many bytes through a Writer, and publishes it. False, with
    // nothing written, when the ring has no room for it now, or would keep
    // fewer than keepFree cells free after it (room left for other writers).
    template <typename Fill> bool tryPush (size_t recordBytes, Fill&& fill, size_t keepFree = 0) noexcept
    {
        const auto cells = cellsFor (recordBytes);
        juce::uint64 start;
        if (!reserve (cells, keepFree, start))
            return false;
        Writer writer (*this, start);
        const auto length = (juce::uint32)recordBytes;
        writer.put (length);
        fill (writer);
        publish (start, cells);
        return true;
    }

    // Any thread: every record of the batch, in order, packed one behind the
    // other into one reservation; the reader still takes them one by one, as
    // if each had been pushed alone. False, with nothing written, when the
    // ring has no room for all of them now, or would keep fewer than
    // keepFree cells free after them. The batch is left as it is.
    bool tryPushAll (const Batch& batch, size_t keepFree = 0) noexcept
    {
        if (batch.isEmpty())
            return true;
        const auto cells = cellsFor (batch.used);
        juce::uint64 start;
        if (!reserve (cells, keepFree, start))
            return false;
        // Whole cells of a fixed size, then what is left for the last.
        const auto total = lengthBytes + batch.used;
        size_t at = 0;
        for (auto position = start; at < total; at += cellBytes, ++position)
        {
            if (total - at >= cellBytes)
                std::memcpy (cellAt (position).data, batch.stream + at, cellBytes);
            else
                std::memcpy (cellAt (position).data, batch.stream + at, total - at);
        }
        publish (start, cells);
        return true;
    }

    // The reading thread only: hands each published record to handle (which
    // reads it through a Reader) and frees its cells. Returns the number of
    // records taken; a batch's count one by one, and it is taken whole even
    // past maxRecords.
    template <typename Handle> int drain (Handle&& handle, int maxRecords = std::numeric_limits<int>::max())
    {
        int taken = 0;
        while (taken < maxRecords)
        {
            auto& head = cellAt (readPosition);
            if (head.sequence.load (std::memory_order_acquire) != readPosition + 1)
                break;
            juce::uint32 length;
            std::memcpy (&length, head.data, lengthBytes);
            const bool packed = (length & packedFlag) != 0;
            length &= ~packedFlag;
            const auto cells = cellsFor (length);
            for (juce::uint64 i = 1; i < cells; ++i) // published before the head
                (void)cellAt (readPosition + i).sequence.load (std::memory_order_acquire);

            Reader reader (*this, readPosition, length + lengthBytes);
            (void)reader.get<juce::uint32>();
            if (packed)
            {
                // A batch's records, each behind its length.
                for (juce::uint64 index = 0; reader.remaining() >= lengthBytes; ++index)
                {
                    auto record = reader.take (reader.get<juce::uint32>());
                    record.handedAt = (readPosition << orderShift) + index;
                    handle (record);
                    ++taken;
                }
            }
            else
            {
                handle (reader);
                ++taken;
            }

            for (juce::uint64 i = 0; i < cells; ++i)
                cellAt (readPosition + i).sequence.store (readPosition + i + capacity(), std::memory_order_release);
            readPosition += cells;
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
        return written > freed ? (size_t)(written - freed) : 0;
    }

    // Any thread: no record handed over from now on has a smaller order
    // (Reader::order) than this, and every record handed over before has a
    // smaller one.
    juce::uint64 orderOfNext() const noexcept { return writePosition.load (std::memory_order_acquire) << orderShift; }

    // A writer about to push: starts fetching the next count cells it would
    // take, to be written (see Prefetch).
    void prefetchNext (size_t count) const noexcept
    {
        const auto position = writePosition.load (std::memory_order_relaxed);
        for (size_t i = 0; i < count && i < capacity(); ++i)
            Prefetch::forWrite (&cells[(position + i) & mask]);
    }

    // True when no record is published and waiting (reading thread only).
    bool isEmptyForReader() const noexcept
    {
        return cells[readPosition & mask].sequence.load (std::memory_order_acquire) != readPosition + 1;
    }

private:
    static constexpr size_t cacheLine = 64;

    struct alignas (cacheLine) Cell
    {
        std::atomic<juce::uint64> sequence{0};
        juce::uint8 data[cellBytes];
    };

    Cell& cellAt (juce::uint64 position) noexcept { return cells[position & mask]; }

    void publish (juce::uint64 start, size_t count) noexcept
    {
        // The first cell last: the reader sees it only when the rest is there.
        for (auto i = (juce::uint64)count; i-- > 0;)
            cellAt (start + i).sequence.store (start + i + 1, std::memory_order_release);
    }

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
    alignas (cacheLine) std::atomic<juce::uint64> writePosition{0};
    alignas (cacheLine) juce::uint64 readPosition = 0;
    std::atomic<juce::uint64> freedPosition{0}; // readPosition, for writers

    JUCE_DECLARE_NON_COPYABLE (MidiEventFifo)
};
