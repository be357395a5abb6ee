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

constexpr OnAir kEvery[] = {OnAir::other_number,   OnAir::other_value, OnAir::no_beacon,
                            OnAir::unmeant_frames, OnAir::same_number, OnAir::never_read,
                            OnAir::as_meant,       OnAir::doubtful,    OnAir::exposed,
                            OnAir::password_out,   OnAir::informs};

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
  // The password in clear, on air or in the journal, is an error; a fact that changes nothing is
  // a note.
  EXPECT_EQ(weight_of(OnAir::password_out), Weight::error);
  EXPECT_EQ(weight_of(OnAir::informs), Weight::note);
}

const char* kind_of(Weight weight) {
  return weight == Weight::error ? "error" : weight == Weight::warning ? "warning" : "note";
}

TEST(OnAir, TheReportCountsEachFindingAsItsRowWeighsIt) {
  for (const OnAirRow& row : kOnAir) {
    SCOPED_TRACE(std::string(row.what));
    std::FILE* out = std::tmpfile();
    Report report(out);
    report.finding(row.on_air, Where{7, Setting::MHPORT}, "a finding");
    EXPECT_EQ(report.errors(), row.weight == Weight::error ? 1 : 0);
    EXPECT_EQ(report.warnings(), row.weight == Weight::warning ? 1 : 0);
    EXPECT_EQ(test::file_text(out),
              std::string("pelmirad.ini:7: ") + kind_of(row.weight) + ": MHPORT: a finding\n");
    // Where pelmirad composed its beacon, nothing the transcript says is an error.
    report.set_beacon_composed(true);
    const Finding read{row.on_air, Where{5, Places::node()}, "another", {}, Basis::transcript};
    EXPECT_NE(report.weigh(read), Weight::error);
    // Nor is what follows from a cause told before it, on its own place or through it.
    EXPECT_EQ(report.weigh(Finding{row.on_air, Where{7, Setting::MHPORT}, "more"}),
              row.weight == Weight::error ? Weight::note : row.weight);
    std::fclose(out);
  }
}

// One cause, one error: what follows from an error is a note beneath it, wherever it is told and
// whatever it names with it; the node follows from its address and its port.
TEST(OnAir, WhatFollowsFromACauseIsANoteBeneathIt) {
  std::FILE* out = std::tmpfile();
  Report report(out);
  report.finding(OnAir::no_beacon, Where{5, Setting::TELNETIP}, "the cause");
  report.caused(Setting::UI);
  const struct {
    Finding f;
    Weight weight;
  } cases[] = {
      {{OnAir::no_beacon, Where{5, Places::node()}, "the connect fails"}, Weight::note},
      {{OnAir::no_beacon, Where{5, Places(Setting::TELNETIP) | Setting::TELNETPORT}, "x"},
       Weight::note},
      {{OnAir::no_beacon, Where{9, Setting::UI}, "moved"}, Weight::note},
      {{OnAir::never_read, Where{12, {}}, "a line", Setting::UI}, Weight::note},
      {{OnAir::no_beacon, Where{7, Setting::MHPORT}, "its own"}, Weight::error},
      {{OnAir::doubtful, Where{12, {}}, "a line"}, Weight::warning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f.text);
    EXPECT_EQ(report.weigh(c.f), c.weight);
  }
  // An error on the node's own place is no cause of its address.
  Report node(out);
  node.finding(OnAir::no_beacon, Where{5, Places::node()}, "no free session");
  EXPECT_EQ(node.weigh(Finding{OnAir::no_beacon, Where{5, Setting::TELNETIP}, "x"}), Weight::error);
  std::fclose(out);
}

// A finding as the field's checkers write one: FILE:LINE, its weight, the setting, a short fact;
// its reason on an indented line beneath.
// A finding as the field's checkers write one: FILE:LINE, its weight, the setting, the whole fact
// up to its first ": "; its reason and remedy beneath it, wrapped at 80 columns at the blanks
// outside quotes.
TEST(Report, AFindingIsAWholeFactOnItsFileAndLineWithItsReasonBeneath) {
  const std::string reason =
      "it takes the line for this value, and every later value moves down one setting, since "
      "only a line whose first character is \"#\" is no value; delete it";
  const struct {
    Where where;
    std::string text;
    std::string told;
  } cases[] = {
      {{6, Setting::SLEEPPERIOD},
       "0 or less: no station is ever picked",
       "f.ini:6: warning: SLEEPPERIOD: 0 or less\n    no station is ever picked\n"},
      {{}, "a folder, not a file", "f.ini: warning: a folder, not a file\n"},
      // No break inside quotes or brackets: node text and its marks stay whole.
      {{3, Setting::UI},
       "reads \"a: b\" as (9 characters: ID): it is no call",
       "f.ini:3: warning: UI: reads \"a: b\" as (9 characters: ID)\n"
       "    it is no call\n"},
      // The fact is never cut where it fits: it ends where it ends.
      {{7, Places(Setting::TELNETIP) | Setting::TELNETPORT},
       "a fact, with a comma; and a semicolon in it",
       "f.ini:7: warning: TELNETIP, TELNETPORT: a fact, with a comma; and a semicolon in it\n"},
      {{2, Setting::MYCALL},
       "an empty line is taken as this value: " + reason,
       "f.ini:2: warning: MYCALL: an empty line is taken as this value\n"
       "    it takes the line for this value, and every later value moves down one\n"
       "    setting, since only a line whose first character is \"#\" is no value; delete\n"
       "    it\n"},
  };
  for (const auto& c : cases) {
    std::FILE* out = std::tmpfile();
    Report report(out, "f.ini");
    report.finding(OnAir::as_meant, c.where, c.text);
    EXPECT_EQ(test::file_text(out), c.told);
    std::fclose(out);
  }
  // A quoted text longer than a line stands whole on a line of its own.
  const std::string node_text = "\"" + std::string(90, 'x') + "\"";
  EXPECT_EQ(wrapped("the node answers " + node_text + " and ends", "    ", 80),
            "    the node answers\n    " + node_text + "\n    and ends\n");
}

}  // namespace
