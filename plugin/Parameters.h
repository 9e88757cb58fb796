// The plug-in's parameter indices. Index 0 is a slot that is never defined but keeps its place in the
// saved state.
#pragma once

enum EParams : int {
  kUnusedParam = 0,
  kLowBoost = 1,
  kMidBoost = 2,
  kMidCut = 3,
  kOutput = 4,
  kHighBoost = 5,
  kHighCut = 6,
  kLowCut = 7,
  kLowFrequency = 8,
  kMidBoostFrequency = 9,
  kMidCutFrequency = 10,
  kOversampling = 11,
  kBypass = 12,
  kNumParams = 13
};
