// The node's own forms as pelmirad-check reads them: its prompt, the unproto path and the address,
// each as LinBPQ's command handler and the C library read them.

#include "check/linbpq/node_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beacon/reply_header.h"
#include "check/linbpq/node_answers.h"

namespace {

TEST(NodeRules, TheReplyHeaderWithAnyAliasOrNone) {
  const struct {
    const char* text;
    std::size_t length;  // 0: no prompt
    const char* call;
  } cases[] = {{"AANODE:MB7NAA} Ok\r", 15, "MB7NAA"},
               {"MB7NAA} Ok\r", 8, "MB7NAA"},             // a node without NODEALIAS
               {"#HIDE:MB7NAA-2} Ok\r", 16, "MB7NAA-2"},  // a hidden node's alias
               {"A}B:C:MB7NAA} Ok\r", 14, "MB7NAA"},      // any byte above the blank
               {"TOOLONG:MB7NAA} Ok\r", 0, ""},           // an alias has at most six bytes
               {"A B:MB7NAA} Ok\r", 0, ""},
               {"user:", 0, ""},
               {"} Ok\r", 0, ""},
               {"MB7NAA}Ok\r", 0, ""},
               {"MYNODE} Ok\r", 8, "MYNODE"},  // NODECALL needs no digit, as templates write it
               {"AANODE:NOCALL-15} Ok\r", 18, "NOCALL-15"},
               {"friends} all\r", 0, ""},  // a call is in capitals: this is a connect text's word
               {"HELLO-THERE} all\r", 0, ""},
               {"MB7NAA-} Ok\r", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reply_header_length(c.text), c.length);
    EXPECT_EQ(std::string(reply_header_call(c.text)), c.call);
  }
  // It begins the text or a line: a connect text may end in a lone CR before it.
  EXPECT_EQ(find_reply_header("Welcome\r\n\rAANODE:MB7NAA} MHeard"), 10u);
  EXPECT_EQ(find_reply_header("See AANODE:MB7NAA} here\r\n"), std::string_view::npos);
  EXPECT_EQ(std::string(console_answer("MB7NAA} Invalid Port\r")), "Invalid Port");
  EXPECT_EQ(classify_heard_answer("MB7NAA} Invalid Port\r"), HeardAnswer::invalid_port);
}

TEST(NodeRules, TheUnprotoPathAsTheNodeSplitsIt) {
  const struct {
    const char* calls;
    bool taken;
    const char* destination;
    std::vector<std::string> digis;
  } cases[] = {
      {"ID\r", true, "ID", {}},
      {"ID v MB7DIG\r", true, "ID", {"MB7DIG"}},
      {"ID v MB7DIG,X1\r", true, "ID", {"MB7DIG", "X1"}},
      {"ID v via MB7DIG\r", true, "ID", {"MB7DIG"}},  // the line pelmirad sends for "via MB7DIG"
      {"ID v via\r", true, "ID", {}},                 // the sysop's "via" alone: no digipeater
      {"ID v \r", true, "ID", {}},                    // an empty DIGI
      {"ID v none\r", true, "ID", {"NONE"}},          // upper-cased, and a call like any other
      {"ID v s\r", true, "ID", {}},                   // S is the node's "stay"
      {"ID v MB7DIG;X1\r", true, "ID", {"MB7DIG"}},   // a ';' ends the command
      {"ID v MB7DIG-16\r", false, "ID", {}},
      {"BEACONS\r", false, "BEACONS", {}},
      {"ID-15\r", true, "ID-15", {}},
      {"\r", false, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls);
    const UnprotoPath path = read_unproto_path(c.calls);
    EXPECT_EQ(path.taken, c.taken);
    EXPECT_EQ(path.destination, c.destination);
    if (c.taken) {
      EXPECT_EQ(path.digis, c.digis);
    }
  }
}

TEST(NodeRules, TheAddressAsInetAddrReadsIt) {
  const struct {
    const char* text;
    bool valid, octal;
    const char* address;
  } cases[] = {
      {"127.0.0.1", true, false, "127.0.0.1"},  {"127.1", true, false, "127.0.0.1"},
      {"127.0.0.010", true, true, "127.0.0.8"}, {"127.0.0.09", false, true, "255.255.255.255"},
      {"0x7f.1", true, false, "127.0.0.1"},     {"node.local", false, false, "255.255.255.255"},
      {"", false, false, "255.255.255.255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const AddressForm form = read_address(c.text);
    EXPECT_EQ(form.valid, c.valid);
    EXPECT_EQ(form.octal, c.octal);
    EXPECT_EQ(form.address, c.address);
  }
  EXPECT_TRUE(read_address("0x7f.1").hex);
}

}  // namespace
