// The one table of what a finding changes on air and what that weighs, walked row by row: every
// kind of finding has one row, and the report counts each finding as its row weighs it.

#include "check/report/on_air.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "check/report/report.h"
#include "file_text.h"

namespace {

constexpr OnAir kEvery[] = {OnAir::other_number, OnAir::other_value, OnAir::no_beacon,
                            OnAir::same_number,  OnAir::never_read,  OnAir::as_meant,
                            OnAir::doubtful,     OnAir::exposed};

TEST(OnAir, EveryKindOfFindingHasOneRow) {
  std::set<OnAir> rows;
  for (const OnAirRow& row : kOnAir) {
    EXPECT_TRUE(rows.insert(row.on_air).second) << row.what;
    EXPECT_FALSE(row.what.empty());
  }
  for (const OnAir on_air : kEvery) EXPECT_EQ(rows.count(on_air), 1u);
  EXPECT_EQ(rows.size(), std::size(kEvery));
  // No beacon, or another than the one meant, is an error; whatever leaves the beacon as meant
  // is a warning.
  EXPECT_EQ(weight_of(OnAir::no_beacon), Weight::error);
  EXPECT_EQ(weight_of(OnAir::other_number), Weight::error);
  EXPECT_EQ(weight_of(OnAir::other_value), Weight::error);
  EXPECT_EQ(weight_of(OnAir::same_number), Weight::warning);
  EXPECT_EQ(weight_of(OnAir::never_read), Weight::warning);
  EXPECT_EQ(weight_of(OnAir::as_meant), Weight::warning);
}

TEST(OnAir, TheReportCountsEachFindingAsItsRowWeighsIt) {
  for (const OnAirRow& row : kOnAir) {
    SCOPED_TRACE(std::string(row.what));
    std::FILE* out = std::tmpfile();
    Report report(out);
    report.finding(row.on_air, Where{7, "MHPORT"}, "a finding");
    const bool error = row.weight == Weight::error;
    EXPECT_EQ(report.errors(), error ? 1 : 0);
    EXPECT_EQ(report.warnings(), error ? 0 : 1);
    EXPECT_EQ(test::file_text(out), std::string("pelmirad.ini:7: ") +
                                        (error ? "error" : "warning") + ": MHPORT: a finding\n");
    // Where pelmirad composed its beacon, nothing the transcript says is an error: the table
    // weighs it so, and a step's report counts it so.
    EXPECT_EQ(weight_of(beside_a_composed_beacon(row.on_air)), Weight::warning);
    Told step(report, false, true);
    step.finding(row.on_air, Where{5, "node"}, "another");
    EXPECT_EQ(report.errors(), error ? 1 : 0);
    std::fclose(out);
  }
}

// A finding as the field's checkers write one: FILE:LINE, its weight, the setting, a short fact;
// its reason on an indented line beneath.
TEST(Report, AFindingIsAShortFactOnItsFileAndLineWithItsReasonBeneath) {
  const std::string long_fact =
      "a beacon every 1 second floods a shared channel where others beacon and the node is busy";
  const struct {
    Where where;
    std::string text;
    std::string told;
  } cases[] = {
      {{6, "SLEEPPERIOD"},
       "0 or less: no station is ever picked",
       "f.ini:6: warning: SLEEPPERIOD: 0 or less\n    no station is ever picked\n"},
      {{}, "a folder, not a file", "f.ini: warning: a folder, not a file\n"},
      // No break inside quotes or brackets: node text and the marks of withheld text stay whole.
      {{3, "UI"},
       "reads \"a: b\" as (line 3: 9 characters, not shown): it is no call",
       "f.ini:3: warning: UI: reads \"a: b\" as (line 3: 9 characters, not shown)\n"
       "    it is no call\n"},
      // Too long a fact breaks at its last "; ", ", " or blank that fits.
      {{7, "TELNETIP, TELNETPORT"},
       long_fact,
       "f.ini:7: warning: TELNETIP, TELNETPORT: a beacon every 1 second floods a\n"
       "    shared channel where others beacon and the node is busy\n"},
      {{7, "X"},
       "a long fact, one that holds a comma and so many words that it goes on and on",
       "f.ini:7: warning: X: a long fact\n"
       "    one that holds a comma and so many words that it goes on and on\n"},
  };
  for (const auto& c : cases) {
    std::FILE* out = std::tmpfile();
    Report report(out, "f.ini");
    report.finding(OnAir::as_meant, c.where, c.text);
    const std::string told = test::file_text(out);
    EXPECT_EQ(told, c.told);
    EXPECT_LE(told.find('\n') - std::string("f.ini:7: ").size(), kFactColumns) << told;
    std::fclose(out);
  }
}

}  // namespace
