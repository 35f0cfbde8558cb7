// Float ports over double parameters: a port reaches its parameter only when its float
// differs from the float last taken, so replayed port floats leave exact doubles alone.

#include "framework/float_port_values.h"
#include "tests/framework/fake_plug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Vexa::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::int32_t kThreshold = 3;  // -40 .. 0 dB
constexpr std::int32_t kQuality = 7;    // 0.01 .. 0.2

struct Ports
{
  explicit Ports(IPlugBase& plug) : values(static_cast<std::size_t>(plug.NParams()))
  {
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = static_cast<float>(plug.GetParam(static_cast<std::int32_t>(i))->value);
      pointers.push_back(&values[i]);
    }
  }
  std::vector<float> values;
  std::vector<const float*> pointers;
  float enabled = 1.0f;
};

class FloatPortValuesTest : public ::testing::Test
{
protected:
  FloatPortValuesTest()
  {
    plug.Initialize(false);
    plug.GetParam(kThreshold)->value = -30.123456789;  // exact, no float
    shadows.Take();
    plug.changed.clear();
    ports = std::make_unique<Ports>(plug);
  }
  FakePlug plug;
  FloatPortValues shadows{plug};
  std::unique_ptr<Ports> ports;  // as a host leaves them: the values' floats
};

TEST_F(FloatPortValuesTest, TheTakenFloatsChangeNothing)
{
  shadows.Apply(ports->pointers.data(), &ports->enabled);
  EXPECT_THAT(plug.changed, IsEmpty());
  EXPECT_EQ(plug.GetParam(kThreshold)->value, -30.123456789);
  EXPECT_EQ(plug.GetParam(kQuality)->value, 0.01);  // preset 0's exact double, not 0.01f
  EXPECT_FALSE(plug.IsBypassed());
}

TEST_F(FloatPortValuesTest, AChangedFloatBecomesTheValueClampedIntoItsRange)
{
  struct Case
  {
    float port;
    double value;
  };
  for (const Case c :
       {Case{-20.5f, -20.5}, Case{-100.0f, -40.0}, Case{5.0f, 0.0},
        Case{-std::numeric_limits<float>::infinity(), -40.0}, Case{std::numeric_limits<float>::infinity(), 0.0}}) {
    plug.changed.clear();
    ports->values[kThreshold] = c.port;
    shadows.Apply(ports->pointers.data(), nullptr);
    EXPECT_EQ(plug.GetParam(kThreshold)->value, c.value) << c.port;
    EXPECT_THAT(plug.changed, ElementsAre(kThreshold)) << c.port;
    EXPECT_EQ(shadows.Taken(kThreshold), c.port);
  }
  // The same float again changes nothing.
  plug.changed.clear();
  shadows.Apply(ports->pointers.data(), nullptr);
  EXPECT_THAT(plug.changed, IsEmpty());
}

TEST_F(FloatPortValuesTest, NanAndMissingPortsChangeNothing)
{
  ports->values[kThreshold] = std::numeric_limits<float>::quiet_NaN();
  ports->pointers[kQuality] = nullptr;
  ports->enabled = std::numeric_limits<float>::quiet_NaN();
  shadows.Apply(ports->pointers.data(), &ports->enabled);
  EXPECT_THAT(plug.changed, IsEmpty());
  EXPECT_EQ(plug.GetParam(kThreshold)->value, -30.123456789);
  EXPECT_FALSE(plug.IsBypassed());
}

TEST_F(FloatPortValuesTest, EnabledZeroBypassesAndATakenBypassIsKept)
{
  ports->enabled = 0.0f;
  shadows.Apply(ports->pointers.data(), &ports->enabled);
  EXPECT_TRUE(plug.IsBypassed());
  ports->enabled = 0.75f;
  shadows.Apply(ports->pointers.data(), &ports->enabled);
  EXPECT_FALSE(plug.IsBypassed());
  // A restored bypass stays while the port holds the value it held before the restore.
  plug.SetBypassed(true);
  shadows.Take();
  ports->enabled = 0.0f;
  shadows.Apply(ports->pointers.data(), &ports->enabled);
  EXPECT_TRUE(plug.IsBypassed());
  ports->enabled = 1.0f;
  shadows.Apply(ports->pointers.data(), &ports->enabled);
  EXPECT_FALSE(plug.IsBypassed());
}

}  // namespace
}  // namespace Vexa::test
