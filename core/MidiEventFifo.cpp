/*
 * Sizes the ring and marks each cell free for its first lap.
 */
#include "core/MidiEventFifo.h"

MidiEventFifo::MidiEventFifo (size_t capacityInCells)
{
    size_t size = 2;
    // 100 cells become 128, so mask 127 wraps positions.
    while (size < capacityInCells)
        size <<= 1;
    cells.reset (new Cell[size]);
    mask = size - 1;
    for (size_t i = 0; i < size; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}
