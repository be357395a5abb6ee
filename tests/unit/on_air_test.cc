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
    report.finding(row.on_air, "MHPORT (line 7)", "a finding");
    const bool error = row.weight == Weight::error;
    EXPECT_EQ(report.errors(), error ? 1 : 0);
    EXPECT_EQ(report.warnings(), error ? 0 : 1);
    EXPECT_EQ(test::file_text(out),
              std::string(error ? "error" : "warning") + ": MHPORT (line 7): a finding\n");
    // Where pelmirad composed its beacon, nothing the transcript says is an error: the table
    // weighs it so, and a step's report counts it so.
    EXPECT_EQ(weight_of(beside_a_composed_beacon(row.on_air)), Weight::warning);
    Told step(report, false, true);
    step.finding(row.on_air, "node", "another");
    EXPECT_EQ(report.errors(), error ? 1 : 0);
    std::fclose(out);
  }
}

}  // namespace
