// The lock-free hand-over ring: records of any size up to the ring, whole
// or not at all, in order, from many threads at once.
#include "core/MidiEventFifo.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace midi_event_fifo_tests
{
namespace
{
std::vector<juce::uint8> record (int tag, size_t size)
{
    std::vector<juce::uint8> r (size);
    for (size_t i = 0; i < size; ++i)
        r[i] = (juce::uint8) (tag + (int)i);
    return r;
}

bool push (MidiEventFifo& fifo, const std::vector<juce::uint8>& r)
{
    return fifo.tryPush (r.size(), [&] (MidiEventFifo::Writer& w) { w.put (r.data(), r.size()); });
}

std::vector<std::vector<juce::uint8>> drainAll (MidiEventFifo& fifo)
{
    std::vector<std::vector<juce::uint8>> out;
    fifo.drain (
        [&] (MidiEventFifo::Reader& r)
        {
            std::vector<juce::uint8> bytes (r.remaining());
            r.get (bytes.data(), bytes.size());
            out.push_back (std::move (bytes));
        });
    return out;
}

TEST (MidiEventFifo, RecordsSpanCellsAndWrapAroundTheRing)
{
    MidiEventFifo fifo (8);
    EXPECT_EQ (fifo.capacity(), 8u);
    // Sizes that take 1, 2 and 3 cells, many times round the ring.
    const size_t sizes[] = {1, 52, 53, 100, 160, 3};
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::vector<juce::uint8>> sent;
        size_t cells = 0;
        for (size_t s : sizes)
        {
            if (cells + MidiEventFifo::cellsFor (s) > fifo.capacity())
                break;
            sent.push_back (record (round, s));
            ASSERT_TRUE (push (fifo, sent.back()));
            cells += MidiEventFifo::cellsFor (s);
        }
        EXPECT_EQ (drainAll (fifo), sent) << round;
        EXPECT_TRUE (fifo.isEmptyForReader());
    }
}

TEST (MidiEventFifo, FullRingRefusesWholeRecordsOnly)
{
    MidiEventFifo fifo (4);
    ASSERT_TRUE (push (fifo, record (1, 100))); // 2 cells
    ASSERT_TRUE (push (fifo, record (2, 10)));  // 1 cell
    EXPECT_FALSE (push (fifo, record (3, 60))); // needs 2, 1 free
    EXPECT_TRUE (push (fifo, record (4, 10)));
    EXPECT_FALSE (push (fifo, record (5, 1)));
    EXPECT_FALSE (push (fifo, record (6, 4 * 56))); // never fits
    const auto out = drainAll (fifo);
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[2], record (4, 10));
    EXPECT_TRUE (push (fifo, record (7, 4 * 56 - 4))); // the whole ring
    EXPECT_EQ (drainAll (fifo).at (0), record (7, 4 * 56 - 4));
}

// A batch's records enter together, between records pushed alone, and the
// reader takes each as a record of its own, whatever it reads of it; a
// batch the ring has no room for leaves the ring as it was.
TEST (MidiEventFifo, ABatchEntersWholeAndIsReadRecordByRecord)
{
    MidiEventFifo fifo (8);
    MidiEventFifo::Batch batch;
    const std::vector<std::vector<juce::uint8>> gathered = {record (10, 3), record (20, 130), record (30, 1)};
    for (const auto& r : gathered)
        ASSERT_TRUE (batch.add (r.size(), [&] (MidiEventFifo::Writer& w) { w.put (r.data(), r.size()); }));

    for (int round = 0; round < 5; ++round) // the ring wraps under the batch
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (push (fifo, record (1, 40)));
        ASSERT_TRUE (fifo.tryPushAll (batch));
        ASSERT_TRUE (push (fifo, record (2, 5)));
        // A reader that takes only the first byte of each record.
        std::vector<int> firstBytes;
        EXPECT_EQ (fifo.drain ([&] (MidiEventFifo::Reader& r) { firstBytes.push_back (r.get<juce::uint8>()); }), 5);
        EXPECT_EQ (firstBytes, (std::vector<int>{1, 10, 20, 30, 2}));
    }

    ASSERT_TRUE (fifo.tryPushAll (batch));
    EXPECT_EQ (drainAll (fifo), gathered);

    // 8 cells: 6 taken leave too few for the batch's 3.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (push (fifo, record (40 + i, 10)));
    EXPECT_FALSE (fifo.tryPushAll (batch));
    EXPECT_EQ (drainAll (fifo).size(), 6u);
    ASSERT_TRUE (fifo.tryPushAll (batch));
    EXPECT_EQ (drainAll (fifo), gathered);

    // A batch takes what its room holds and refuses the rest whole.
    MidiEventFifo::Batch full;
    const auto big = record (50, MidiEventFifo::Batch::capacityBytes / 2);
    const auto put = [&] (MidiEventFifo::Writer& w) { w.put (big.data(), big.size()); };
    EXPECT_TRUE (full.add (big.size(), put));
    EXPECT_FALSE (full.add (big.size(), put));
    EXPECT_TRUE (full.add (10, [&] (MidiEventFifo::Writer& w) { w.put (big.data(), 10); }));
    full.clear();
    EXPECT_TRUE (full.isEmpty());
    EXPECT_TRUE (fifo.tryPushAll (full)); // nothing to do
    EXPECT_TRUE (fifo.isEmptyForReader());
}

// A batch enters its cells a whole cell at a time: whatever its records'
// sizes, the ring gives back each record as gathered, with the batch's end
// inside a cell, on a cell's edge, or at the end of the batch's room.
TEST (MidiEventFifo, ABatchOfAnyShapeComesOutAsGathered)
{
    using Records = std::vector<std::vector<juce::uint8>>;
    constexpr size_t room = MidiEventFifo::Batch::capacityBytes;
    constexpr size_t length = sizeof (juce::uint32);
    Records tiny;
    for (size_t used = 0; used + length + 1 <= room; used += length + 1)
        tiny.push_back (record ((int)tiny.size(), 1));
    const struct
    {
        const char* name;
        Records records;
    } shapes[] = {
        {"one byte", {record (1, 1)}},
        {"two cells exactly", {record (2, 2 * MidiEventFifo::cellBytes - 2 * length)}},
        {"a cell and a byte", {record (3, 40), record (4, MidiEventFifo::cellBytes - 3 * length - 40 + 1)}},
        {"the whole room in one record", {record (5, room - length)}},
        {"the whole room in one-byte records", tiny},
    };

    MidiEventFifo fifo (64);
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.name);
        MidiEventFifo::Batch batch;
        for (const auto& r : shape.records)
            ASSERT_TRUE (batch.add (r.size(), [&] (MidiEventFifo::Writer& w) { w.put (r.data(), r.size()); }));
        EXPECT_FALSE (batch.add (room, [] (MidiEventFifo::Writer&) {}));
        for (int round = 0; round < 3; ++round) // from different cells of the ring
        {
            ASSERT_TRUE (push (fifo, record (9, 20)));
            ASSERT_TRUE (fifo.tryPushAll (batch));
            auto out = drainAll (fifo);
            ASSERT_FALSE (out.empty());
            out.erase (out.begin());
            EXPECT_EQ (out, shape.records);
        }
    }
}

// A writer that must keep cells free for others stops short of them; one
// that need not takes them; on the next round (the ring wrapped) the same.
TEST (MidiEventFifo, AWriterKeepingRoomFreeLeavesItToOthers)
{
    MidiEventFifo fifo (8);
    auto pushKeeping = [&] (const std::vector<juce::uint8>& r, size_t keepFree)
    {
        return fifo.tryPush (
            r.size(), [&] (MidiEventFifo::Writer& w) { w.put (r.data(), r.size()); }, keepFree);
    };
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        int kept = 0;
        while (pushKeeping (record (kept, 10), 2)) // one cell each
            ++kept;
        EXPECT_EQ (kept, 6);
        EXPECT_FALSE (pushKeeping (record (9, 100), 1)); // two cells fit, not with one kept
        EXPECT_TRUE (push (fifo, record (7, 100)));
        EXPECT_FALSE (push (fifo, record (9, 1)));
        const auto out = drainAll (fifo);
        ASSERT_EQ (out.size(), 7u);
        EXPECT_EQ (out.back(), record (7, 100));
    }
    EXPECT_FALSE (pushKeeping (record (1, 1), 8)); // never: nothing would be left
}

TEST (MidiEventFifo, ManyWritersOneReader)
{
    constexpr int writers = 4, perWriter = 20000;
    MidiEventFifo fifo (64);
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back (
            [&, w]
            {
                for (int i = 0; i < perWriter; ++i)
                {
                    // Varying length, so records of 1 to 3 cells interleave.
                    const size_t length = 8 + (size_t)(i % 3) * 50;
                    while (!fifo.tryPush (length,
                                          [&] (MidiEventFifo::Writer& out)
                                          {
                                              out.put (w);
                                              out.put (i);
                                              for (size_t k = 8; k < length; ++k)
                                                  out.put ((juce::uint8) (i + (int)k));
                                          }))
                        std::this_thread::yield();
                }
                ++done;
            });

    std::vector<int> next (writers, 0);
    int received = 0;
    bool intact = true;
    while (received < writers * perWriter)
    {
        received += fifo.drain (
            [&] (MidiEventFifo::Reader& r)
            {
                const auto length = r.remaining();
                const auto w = r.get<int>();
                const auto i = r.get<int>();
                for (size_t k = 8; k < length; ++k)
                    intact = intact && r.get<juce::uint8>() == (juce::uint8) (i + (int)k);
                intact = intact && w >= 0 && w < writers && i == next[(size_t)w];
                next[(size_t)w] = i + 1;
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE (intact);
    EXPECT_EQ (next, std::vector<int> (writers, perWriter));
    EXPECT_TRUE (fifo.isEmptyForReader());
}
} // namespace
} // namespace midi_event_fifo_tests
