// The settings that parameter changes write and the block routine reads, each field one lock-free word.
#pragma once

#include <atomic>
#include <cstdint>

// Written by the parameter-change hook on the host's and the editor's threads, read by the audio
// thread. Every field is stored and loaded whole with relaxed ordering; no order between fields is
// relied on. The initial values are what the parameters' defaults map to.
struct SignalPathSettings {
  std::atomic<double> lowBoostTarget{-1.0};       // -1 .. 0: Low Boost pot position (-1 is 0 dB)
  std::atomic<double> midBoostTarget{0.0};        // 0 .. 1
  std::atomic<double> midCutTarget{0.0};          // 0 .. 1
  std::atomic<double> outputGainTarget{1.0};      // linear, 10^(-0.75) .. 10^(0.75)
  std::atomic<int32_t> highBoostStep{0};          // 0 .. 8, 0 passes
  std::atomic<int32_t> highCutStep{0};            // 0 .. 2, 0 passes
  std::atomic<int32_t> lowCutStep{0};             // 0 .. 5, 0 passes
  std::atomic<int32_t> lowFrequencyIndex{0};      // 0 .. 3
  std::atomic<int32_t> midBoostFrequencyIndex{0}; // 0 .. 7
  std::atomic<int32_t> midCutFrequencyIndex{0};   // 0 .. 7
  std::atomic<int32_t> oversamplingFactor{0};     // 0 or 2
  std::atomic<int32_t> processingEnabled{1};      // 1 processes, 0 copies input to output
  std::atomic<int32_t> processingLatency{0};      // 0 or 64, reported while processing
};

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free);
