/*
 * Checks the discover option parser and both output forms without a network: the defaults,
 * accepted combinations, a list of refused inputs, and how RowLine and RowsJson treat tabs, quotes
 * and line breaks inside fields.
 */
#include "keeper/cli/discover.h"

#include <gtest/gtest.h>

#include "desktop/testing/map_texts.h"
#include "keeper/cli/testing/json_reader.h"

namespace keeper::cli {
namespace {

TEST(DiscoverArgsTest, Accepted) {
  std::string error;
  // No arguments give the defaults: mode 1, no range and a 15-second timeout.
  auto o = ParseDiscoverArgs({}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->mode, 1u);
  EXPECT_FALSE(o->snmp_given);  // the stored SNMP settings apply
  EXPECT_FALSE(o->range);
  EXPECT_EQ(o->timeout_seconds, 15);

  o = ParseDiscoverArgs({"--snmpv3-id", "a.id"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->mode, 13u);  // an ID file alone asks for both versions
  EXPECT_TRUE(o->snmp_given);

  o = ParseDiscoverArgs({"--mode", "3", "--snmpv3-id", "a.id", "--range",
                         "10.0.0.1-10.0.0.9", "--timeout", "3", "--json",
                         "--community", "lab"},
                        &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->mode, 3u);
  EXPECT_EQ(o->range->from, 0x0A000001u);
  EXPECT_EQ(o->range->to, 0x0A000009u);
  EXPECT_EQ(o->timeout_seconds, 3);
  EXPECT_TRUE(o->json);
  EXPECT_EQ(o->community, "lab");
}

TEST(DiscoverArgsTest, Refused) {
  // Each case must fail with a message: a mode other than 1, 3 or 13, mode 3 without an ID file, a
  // reversed or single-address range, a timeout outside 3 to 30 or with a unit, an empty or
  // missing community, and an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {"--mode", "2"},
      {"--mode", "3"},  // no ID file
      {"--range", "10.0.0.9-10.0.0.1"},
      {"--range", "10.0.0.1"},
      {"--timeout", "2"},
      {"--timeout", "31"},
      {"--timeout", "5s"},
      {"--community", ""},
      {"--community"},
      {"--frobnicate"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(ParseDiscoverArgs(args, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

TEST(DiscoverOutputTest, LinesAndJson) {
  // The SNMPv3 label is finderlang's text 193.
  const desktop::MapTexts texts({{193, "V3"}});
  finder::DeviceRow r{"Front\tdesk", "10.0.0.5", 3, "Floor \"2\"\n", "VARDA"};
  // The tab in the name and the line feed in the location both become spaces, which leaves a
  // trailing space in the location field.
  EXPECT_EQ(RowLine(r, texts), "Front desk\t10.0.0.5\tV3\tFloor \"2\" \tVARDA");
  r.version = 1;
  EXPECT_EQ(RowLine(r, texts), "Front desk\t10.0.0.5\tV1/V2\tFloor \"2\" \tVARDA");
  EXPECT_EQ(RowsJson({}, texts).Text(), "[]\n");
  std::string error;
  // The JSON form keeps the raw tab, quotes and line feed that the line form replaced.
  QJsonArray rows = testing::ReadJson(RowsJson({r, r}, texts).Text(), &error).toArray();
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(rows.size(), 2);
  QJsonObject row = rows[0].toObject();
  EXPECT_EQ(testing::Str(row["name"]), "Front\tdesk");
  EXPECT_EQ(testing::Str(row["address"]), "10.0.0.5");
  EXPECT_EQ(testing::Str(row["snmp_version"]), "V1/V2");
  EXPECT_EQ(testing::Str(row["location"]), "Floor \"2\"\n");
  EXPECT_EQ(testing::Str(row["model"]), "VARDA");
}

}  // namespace
}  // namespace keeper::cli
