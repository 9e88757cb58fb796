// CreateEffectParameters when the factory gives no object. This program supplies its own factory in
// place of the plug-in's.
#include <gtest/gtest.h>

#include "Factory.h"
#include "VelmoDescribe.h"

iplug::IPlugAAX* CreatePlugin(const iplug::InstanceInfo&) {
  return nullptr;
}

namespace {

TEST(CreateEffectParameters, GivesNullWhenTheFactoryGivesNull) {
  EXPECT_EQ(CreateEffectParameters(), nullptr);
}

} // namespace
