#pragma once

#include <juce_graphics/juce_graphics.h>

// Encodes an image as an 8-bit RGBA PNG whose bytes depend only on the
// pixels: a fixed chunk sequence (no time or text chunks), a fixed filter
// choice per row and deflate at level 9, so that redrawing the skin yields
// the committed files byte for byte.
juce::MemoryBlock encodeDeterministicPng (const juce::Image& image);
