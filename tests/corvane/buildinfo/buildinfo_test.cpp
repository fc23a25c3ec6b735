/*
 * Checks how a build record, a link version, a build time and a stamp string, passed to From in
 * that order after the program name, are merged into the texts of Line and Verbose. An empty
 * string stands for a value that is absent. The parsers for stamps, pseudo-versions and times are
 * tested on their own, mostly with input they must turn down.
 */
#include "corvane/buildinfo/buildinfo.h"

#include <gtest/gtest.h>

namespace corvane::buildinfo {
namespace {

// The revision has 16 digits so that the tests can see it cut to 7; only the modified setting
// differs between callers.
Record withVCS(std::string modified) {
  return Record{"pembit.dev/pembit",
                {{"vcs.revision", "0123456789abcdef"}, {"vcs.time", "2026-10-25T02:13:44Z"},
                 {"vcs.modified", modified}},
                {}};
}

TEST(BuildInfo, LineWithoutRecord) {
  EXPECT_EQ(From(std::nullopt, "pembit", "0.1.0.7", "", "").Line(), "pembit version: 0.1.0.7");
  // The time is shown as written, to the minute: the +02:00 offset is dropped and not converted,
  // which would give 00:13.
  EXPECT_EQ(From(std::nullopt, "pembit", "0.1.0.7", "2026-10-25T02:13:00+02:00", "").Line(),
            "pembit version: 0.1.0.7 built: 2026-10-25 02:13");
  EXPECT_EQ(From(std::nullopt, "pembit", "", "", "").Line(), "pembit version: unknown");
}

TEST(BuildInfo, DirtyTreeMarksCommitInBothForms) {
  Info i = From(withVCS("true"), "pembit", "1.0.0.1", "2026-10-26T08:00:00Z", "");
  EXPECT_EQ(i.Line(), "pembit version: 1.0.0.1 (0123456+) built: 2026-10-26 08:00");
  // The verbose form adds the commit's own time, 02:13, before the build time; the single line
  // shows the build time alone.
  EXPECT_EQ(i.Verbose(), "Application:\n  pembit: 1.0.0.1 (0123456+) 2026-10-25 02:13, built 2026-10-26 08:00\n");
  // Only the value true was seen to add the plus; yes does not.
  EXPECT_EQ(From(withVCS("yes"), "pembit", "1", "", "").Line(), "pembit version: 1 (0123456)");
}

TEST(BuildInfo, StampFillsMainModuleOnlyWithoutRevision) {
  // Without VCS settings the commit comes from the stamp entry for the module's path, and the + at
  // that entry's end marks it modified.
  Record r{"pembit.dev/pembit", {}, {}};
  EXPECT_EQ(From(r, "p", "1", "", "pembit.dev/pembit=abcdef0123@2026-01-02T03:04:05Z+").Line(),
            "p version: 1 (abcdef0+)");
  // A stamp entry whose time does not parse is ignored, commit included.
  EXPECT_EQ(From(r, "p", "1", "", "pembit.dev/pembit=abcdef0123@yesterday").Line(), "p version: 1");
  // The record's own revision wins over the stamp's ffffffffff.
  EXPECT_EQ(From(withVCS("false"), "p", "1", "", "pembit.dev/pembit=ffffffffff@2026-01-02T03:04:05Z").Line(),
            "p version: 1 (0123456)");
}

TEST(BuildInfo, ParseStamp) {
  // b has an empty time, c an empty commit and d no equals sign, so they are dropped. The second a
  // replaces the first, its modified mark included.
  auto m = parseStamp("a=1234567890@2026-01-02T03:04:05Z;b@x=;c=@2026-01-02T03:04:05Z;a=99@2026-02-02T03:04:05Z+;d");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m["a"].Commit, "99");
  EXPECT_TRUE(m["a"].Modified);
  EXPECT_EQ(m["a"].time.show(), "2026-02-02 03:04");
}

TEST(BuildInfo, Pseudo) {
  struct Case {
    const char* in;
    const char* version;
    const char* commit;
    const char* time;
  };
  // A pseudo-version ends in a 14-digit time and a 12-digit commit. v1.2.4-0. names the patch
  // after the last tag, hence 1.2.3+, while v0.0.0- means there was no tag. Month 13 is no time,
  // so that text comes back whole, with its v.
  const Case cases[] = {
      {"v0.0.0-20231010101010-abcdef123456", "untagged", "abcdef1", "2023-10-10 10:10"},
      {"v1.2.4-0.20231010101010-abcdef123456", "1.2.3+", "abcdef1", "2023-10-10 10:10"},
      {"v1.2.3-pre.0.20231010101010-abcdef123456", "1.2.3-pre+", "abcdef1", "2023-10-10 10:10"},
      {"v2.0.0+incompatible", "2.0.0", "", ""},
      {"v1.2.3", "1.2.3", "", ""},
      {"v1.2.3-x-abcdef123456", "v1.2.3-x-abcdef123456", "", ""},
      {"v0.0.0-20231310101010-abcdef123456", "v0.0.0-20231310101010-abcdef123456", "", ""},
  };
  for (const Case& c : cases) {
    Pseudo p = pseudo(c.in);
    EXPECT_EQ(p.Version, c.version) << c.in;
    EXPECT_EQ(p.Commit, c.commit) << c.in;
    EXPECT_EQ(p.time.set ? p.time.show() : "", c.time) << c.in;
  }
}

TEST(BuildInfo, Previous) {
  EXPECT_EQ(previous("1.2.4"), "1.2.3");
  // A patch number of 0 has nothing before it, so the version comes back unchanged.
  EXPECT_EQ(previous("1.2.0"), "1.2.0");
  EXPECT_EQ(previous("1"), "1");
  EXPECT_EQ(previous("1.x"), "1.x");
}

TEST(BuildInfo, VerboseListsOwnModulesAligned) {
  // The module from example.org is left out. screen takes commit and time from its pseudo-version,
  // buildinformation from the stamp. Names are padded to the longest, buildinformation.
  Record r{"pembit.dev/pembit",
           {},
           {{"corvane.dev/corvane/buildinformation", "(devel)", {}},
            {"corvane.dev/corvane/screen", "v0.0.0-20231010101010-abcdef123456", {}},
            {"example.org/other", "v1.0.0", {}},
            {"pembit.dev/tools", "v1.0.0", std::string("")}}};
  Info i = From(r, "pembit", "0.1.0.1", "",
                "corvane.dev/corvane/buildinformation=fedcba9876@2026-03-04T05:06:07Z+");
  EXPECT_EQ(i.Verbose(),
            "Application:\n"
            "  pembit:           0.1.0.1\n"
            "Dependencies:\n"
            "  buildinformation: (workspace) (fedcba9+) 2026-03-04 05:06\n"
            "  screen:           untagged (abcdef1) 2023-10-10 10:10\n"
            "  tools:            (workspace)\n");
}

TEST(BuildInfo, RFC3339) {
  EXPECT_TRUE(parseRFC3339("2026-02-28T23:59:59.123456789-07:00").set);
  // 2026 is not a leap year, so the day does not exist. The next two lack the T and the offset.
  EXPECT_FALSE(parseRFC3339("2026-02-29T00:00:00Z").set);
  EXPECT_FALSE(parseRFC3339("2026-01-01 00:00:00Z").set);
  EXPECT_FALSE(parseRFC3339("2026-01-01T00:00:00").set);
}

}  // namespace
}  // namespace corvane::buildinfo
