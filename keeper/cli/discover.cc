/*
 * Implements the discover command. The options come from the command line or, when it names no
 * SNMP option, from the SNMP settings the desktop stored. Run loads the product definition and
 * language library from the program's folder, turns the options into a DiscoveryConfig and
 * decrypts a named ID file into SNMPv3 credentials before the engine starts. It then polls the
 * engine and prints each batch of rows as it arrives, until the search finishes or SIGINT/SIGTERM
 * sets the shared flag g_interrupted. The collected rows feed the optional JSON array at the end;
 * RowLine and RowsJson are the two output forms of a row.
 */
#include "keeper/cli/discover.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "desktop/language.h"
#include "finder/discovery_session.h"
#include "finder/id_file.h"
#include "finder/network.h"
#include "finder/product_definition.h"
#include "finder/snmp_settings.h"
#include "finder/texts.h"
#include "keeper/cli/cli_args.h"
#include "keeper/cli/commands.h"
#include "platform/env.h"

namespace keeper::cli {
namespace {

constexpr char kDefinitionFile[] = "ZELT_Discovery.bin";
// Inclusive bounds of --timeout: 3 and 30 pass, 2 and 31 are refused.
constexpr uint32_t kMinWaitSeconds = 3;
constexpr uint32_t kMaxWaitSeconds = 30;

// Written only by the signal handler and read by Run's polling loop; it is atomic so that the
// handler's write is seen by that loop.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted = true; }

// Takes a copy and turns tabs, line feeds and carriage returns into spaces, so each row stays one
// line of exactly five tab-separated fields: "Front\tdesk" becomes "Front desk".
std::string Field(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string Label(int version, const desktop::Texts& texts) {
  return finder::VersionLabel(version, texts);
}

// The SNMP settings the desktop's discovery stored: its version, ID file
// and community name. Nothing stored leaves SNMPv1/v2c with "public".
bool UseStoredSettings(const finder::CDiscoveryModule& module,
                       const desktop::Texts& texts, DiscoverOptions* o,
                       std::string* error) {
  const finder::StoreContext store =
      finder::ContextFor(module, texts, finder::kResStoreRegBase);
  // The community is read only when the definition declares one; a missing stored name leaves an
  // empty string.
  if (module.DeclaresCommunityName())
    o->community = finder::ReadStoredCommunity(store).value_or("");
  auto stored = finder::CSNMPRegistry(store).Read();
  // No stored settings, or a stored version other than SNMPv3 or both versions, keep the parsed
  // defaults and are not an error.
  if (!stored) return true;
  if (stored->version != finder::kSnmpV3 && stored->version != finder::kSnmpV1V3)
    return true;
  o->mode = stored->version;
  o->v3_id_file = stored->id_file_path;
  // SNMPv3 alone cannot run without credentials, so a stored SNMPv3 with no ID file fails; a
  // stored both-versions setting without a file falls back to SNMPv1/v2c on the next line.
  if (o->v3_id_file.empty() && o->mode == finder::kSnmpV3) {
    *error = "the stored SNMP settings ask for SNMPv3 but name no ID file";
    return false;
  }
  if (o->v3_id_file.empty()) o->mode = finder::kSnmpV1;
  return true;
}

// The options of a parsed command line; nullopt and *error when wrong.
std::optional<DiscoverOptions> DiscoverOptionsFrom(const ParsedArgs& args,
                                                   std::string* error) {
  DiscoverOptions o;
  o.json = args.Has("json");
  o.help = args.Has("help");
  bool mode_given = false;
  if (auto v = args.Value("mode")) {
    // The value is checked as text first, so the stoul below only ever sees one of these three
    // strings and cannot throw.
    if (*v != "1" && *v != "3" && *v != "13") {
      *error = "--mode must be 1, 3 or 13";
      return std::nullopt;
    }
    o.mode = static_cast<uint32_t>(std::stoul(*v));
    mode_given = true;
    o.snmp_given = true;
  }
  if (auto v = args.Value("community")) {
    o.community = *v;
    o.snmp_given = true;
    if (o.community.empty()) {
      *error = "--community needs a name";
      return std::nullopt;
    }
  }
  if (auto v = args.Value("snmpv3-id")) {
    o.v3_id_file = *v;
    o.snmp_given = true;
  }
  if (auto v = args.Value("range")) {
    // Without a dash, substr(0, npos) takes the whole string as FROM and TO stays nullopt, so a
    // single address is refused; the parsed addresses compare as numbers, so a range whose end
    // lies below its start is refused as well.
    size_t dash = v->find('-');
    auto from = finder::ParseIpv4(v->substr(0, dash));
    auto to = dash == std::string::npos ? std::nullopt
                                        : finder::ParseIpv4(v->substr(dash + 1));
    if (!from || !to || *to < *from) {
      *error = "--range must be FROM-TO, two IPv4 addresses, FROM not above TO";
      return std::nullopt;
    }
    o.range = finder::Ipv4Range{*from, *to};
  }
  if (auto v = args.Value("timeout")) {
    // A value outside the bounds, or one with a unit such as "5s", gives nullopt here.
    auto s = ParseNumber(*v, kMinWaitSeconds, kMaxWaitSeconds);
    if (!s) {
      *error = "--timeout must be 3 to 30 seconds";
      return std::nullopt;
    }
    o.timeout_seconds = static_cast<int>(*s);
  }
  // An ID file given without --mode asks for both versions (13).
  if (!mode_given && !o.v3_id_file.empty()) o.mode = 13;
  // Every mode except 1 needs credentials; --help skips this check, so help is shown even with a
  // bad combination.
  if (o.mode != 1 && o.v3_id_file.empty() && !o.help) {
    *error = "SNMPv3 (--mode 3 or 13) needs --snmpv3-id FILE";
    return std::nullopt;
  }
  return o;
}

}  // namespace

std::optional<DiscoverOptions> ParseDiscoverArgs(const std::vector<std::string>& args,
                                                 std::string* error) {
  auto parsed = ParseOptions(args, DiscoverCommand().options, error);
  if (!parsed) return std::nullopt;
  return DiscoverOptionsFrom(*parsed, error);
}

// Only the text fields pass through Field; the version label comes from the discovery's texts.
std::string RowLine(const finder::DeviceRow& r, const desktop::Texts& texts) {
  return Field(r.name) + "\t" + Field(r.address) + "\t" + Label(r.version, texts) +
         "\t" +
         Field(r.location) + "\t" + Field(r.model);
}

// The fields keep their raw text here, tabs and line breaks included, because JSON escapes them.
JsonValue RowsJson(const std::vector<finder::DeviceRow>& rows,
                   const desktop::Texts& texts) {
  JsonValue out = JsonValue::List();
  for (const finder::DeviceRow& r : rows) {
    JsonValue row = JsonValue::Object();
    row.Set("name", r.name)
        .Set("address", r.address)
        .Set("snmp_version", Label(r.version, texts))
        .Set("location", r.location)
        .Set("model", r.model);
    out.Append(std::move(row));
  }
  return out;
}

namespace {

int Run(Invocation& inv) {
  Console& console = inv.console;
  std::string error;
  auto o = DiscoverOptionsFrom(inv.args, &error);
  // Bad option values end as a usage error before anything is loaded.
  if (!o)
    return UsageError(inv, error);
  platform::Env* env = platform::Env::Current();
  finder::CDiscoveryModule module;
  const std::string definition = env->ProgramDir() + "/" + kDefinitionFile;
  if (!module.LoadArchive(definition))
    return console.Fail({kExitLocal, "cannot read the product definition " + definition,
                         "Reinstall the program; the file comes with it.", 0});
  // The discovery's texts: the version labels and the names it looks up.
  std::string lang_error;
  auto lang = desktop::LanguageLibrary::Load(module.language_library(), "", &lang_error);
  if (!lang)
    return console.Fail({kExitLocal,
                         "cannot load the language library " +
                             module.language_library() + ": " + lang_error,
                         "Reinstall the program; the library comes with it.", 0});
  // The name of the ID file library is a text of the language library, found through a resource ID
  // of the definition; it is needed for the decryption further down.
  const std::string id_file_library =
      finder::TextOf(*lang, module.generic().ResourceId(finder::kResIdFileLibrary));
  // Stored settings are consulted only when no SNMP option was given, so a single option on the
  // command line replaces all stored values; a stored SNMPv3 without an ID file ends as a usage
  // failure.
  if (!o->snmp_given && !UseStoredSettings(module, *lang, &*o, &error))
    return console.Fail({kExitUsage, error, "Give --snmpv3-id FILE.", 0});

  finder::DiscoveryConfig c;
  c.snmp_mode = o->mode;
  c.protocols = finder::CheckInstalledProtocols2();
  c.ipx_search = false;
  c.community = o->community;
  c.actual_wait_seconds = o->timeout_seconds;
  // The definition's check value is parsed with atoi, which yields 0 for non-numeric text; IPv6 is
  // allowed only on a system major version strictly above it.
  c.ipv6_os_allowed = finder::SystemMajorVersion() >
                      std::atoi(module.checks().Value(finder::kCheckOsVersion).c_str());
  // A given range also turns the subnet search off; otherwise the range is derived from this
  // machine's address and mask.
  if (o->range) {
    c.use_subnet = false;
    c.ipv4_range = *o->range;
  } else {
    c.ipv4_range = finder::SubnetRange(c.protocols.local_ipv4, c.protocols.mask);
  }
  // Checked after the config is built but before any credentials are decrypted or the engine
  // starts.
  if (!c.protocols.tcpip)
    return console.Fail({kExitNetwork,
                         "this machine has no usable IPv4 or IPv6 network interface",
                         {}, 0});
  if (!o->v3_id_file.empty()) {
    std::string why;
    c.v3 = finder::IdFileLibrary(id_file_library).Decrypt(o->v3_id_file, &why);
    // Explicit options, or SNMPv3 alone, make unusable credentials fatal with the credentials exit
    // code; only stored settings with both versions go on.
    if (!c.v3 && (o->snmp_given || c.snmp_mode == finder::kSnmpV3))
      return console.Fail({kExitCredentials, why,
                           "Check the SNMPv3 ID file named by --snmpv3-id or stored "
                           "by the desktop program's SNMP settings.", 0});
    if (!c.v3)  // stored, with both versions: SNMPv1/v2c still searches
      console.Warn(why + "; SNMPv3 devices are left out");
  }

  // The handlers are installed just before the engine starts, so a Ctrl-C during the option or
  // credential checks still ends the process the default way.
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  finder::DiscoveryEngine engine(c, module.products());
  engine.Start();
  std::vector<finder::DeviceRow> all;
  for (;;) {
    // Each turn waits briefly, so the interrupt flag is checked between short waits; the rows
    // taken in a turn are printed at once and kept for the JSON form and the empty check.
    bool done = engine.WaitFinished(100);
    if (g_interrupted) engine.Stop();
    for (finder::DeviceRow& r : engine.TakeRows()) {
      console.Print(RowLine(r, *lang) + "\n");
      all.push_back(std::move(r));
    }
    // The batch taken in the same turn is printed before leaving, so rows found just before the
    // end are not dropped.
    if (done || g_interrupted) break;
  }
  // Stopping again after the loop also covers a normal finish; the rows the engine still holds
  // afterwards are drained and printed like the others.
  engine.Stop();
  for (finder::DeviceRow& r : engine.TakeRows()) {
    console.Print(RowLine(r, *lang) + "\n");
    all.push_back(std::move(r));
  }
  // The documented form: the array of devices itself.
  if (console.json()) std::fputs(RowsJson(all, *lang).Text().c_str(), console.out());
  if (all.empty()) console.Note("no device found");
  // An interrupted run returns the cancelled exit code even when rows were found; finding nothing
  // is still success.
  return g_interrupted ? kExitCancelled : kExitOk;
}

}  // namespace

const Command& DiscoverCommand() {
  // Built once on first call and returned by reference; it holds the discover options joined with
  // the shared output options, the long help text, and Run as the handler.
  static const Command kCommand{
      "discover",
      "find the devices on the local network",
      {"[options]"},
      Join({{
                {"mode", 0, "M",
                 "1 SNMPv1/v2c, 3 SNMPv3, 13 both (a device answering\n"
                 "both is listed twice); 13 with an ID file"},
                {"community", 0, "NAME", "community of SNMPv1/v2c requests (default public)"},
                {"snmpv3-id", 0, "FILE", "SNMPv3 credentials from this ID file"},
                {"range", 0, "FROM-TO",
                 "only IPv4 devices in this range (default: the subnet\n"
                 "of this machine's first network interface)"},
                {"timeout", 0, "S",
                 "wait of the main broadcast pass, 3 to 30 seconds\n"
                 "(default 15); a short 3-second pass runs first"},
            },
            OutputOptions(false)}),
      0,
      0,
      "",
      "Finds the devices on the local network by SNMP broadcast (IPv4) and\n"
      "multicast (IPv6), as the desktop program's discovery does, and prints\n"
      "one line per device: name, address, SNMP version, location and model,\n"
      "separated by tabs (with --json a JSON array of objects).\n"
      "\n"
      "Without --mode, --community and --snmpv3-id the SNMP settings of the\n"
      "desktop program's discovery apply (version, ID file, community name),\n"
      "so that the same devices answer; with none stored, SNMPv1/v2c and\n"
      "\"public\".\n"
      "\n"
      "Ctrl-C ends the search early and prints what was found.\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
