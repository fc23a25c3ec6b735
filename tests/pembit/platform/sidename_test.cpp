#include "pembit/platform/sidename.h"

#include <gtest/gtest.h>

namespace pembit {
namespace {

TEST(SideName, FitsTheLimitAndKeepsTheRandomPart) {
  const std::string rnd = "Ab3dEf7hIj0k";
  const std::string euro = "\xe2\x82\xac";          // 3 bytes, 1 UTF-16 unit
  const std::string clef = "\xf0\x9d\x84\x9e";      // 4 bytes, 2 UTF-16 units
  struct Case {
    std::string base;
    std::size_t max;
    NameUnits units;
    std::string want;
  };
  const Case cases[] = {
      {"notes.txt", 255, NameUnits::bytes, ".notes.txt.pembit-" + rnd},
      // 1 + 250 + 8 + 12 passes 255: the base loses what does not fit.
      {std::string(250, 'a'), 255, NameUnits::bytes, "." + std::string(234, 'a') + ".pembit-" + rnd},
      {std::string(255, 'a'), 255, NameUnits::bytes, "." + std::string(234, 'a') + ".pembit-" + rnd},
      // Never half a character: 3-byte characters, 2 bytes of room left over.
      {std::string(230, 'a') + euro + euro, 255, NameUnits::bytes,
       "." + std::string(230, 'a') + euro + ".pembit-" + rnd},
      // The same name in UTF-16 units fits whole.
      {std::string(230, 'a') + euro + euro, 255, NameUnits::utf16,
       "." + std::string(230, 'a') + euro + euro + ".pembit-" + rnd},
      // A surrogate pair is not split either.
      {std::string(233, 'a') + clef, 255, NameUnits::utf16, "." + std::string(233, 'a') + ".pembit-" + rnd},
      {std::string(232, 'a') + clef, 255, NameUnits::utf16,
       "." + std::string(232, 'a') + clef + ".pembit-" + rnd},
      // No room at all for the base: the random part still stands.
      {"abc", 10, NameUnits::bytes, "..pembit-" + rnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base.size());
    EXPECT_EQ(sideName(c.base, "pembit", rnd, c.max, c.units), c.want);
  }
}

}  // namespace
}  // namespace pembit
