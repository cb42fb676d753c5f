/*
 * Keeps the device list dialog's state over a DiscoverySession. StartStop starts or ends a search.
 * Poll, called from the window's timer, pulls new rows, notices the end of a run and collects
 * background probes. Probes are std::async gets of a row's sysObjectID held in probes_, and each
 * one either fills view_.link for the selected row or, as a recheck, removes an SNMPv3 row that no
 * longer answers. Every change to the rows bumps view_.rows_revision, and polled_rows_ remembers
 * how many session rows the view already counted.
 */
#include "finder/discovery_list.h"

#include <algorithm>
#include <chrono>

#include "desktop/format.h"
#include "finder/dialog_host.h"
#include "finder/help.h"
#include "finder/manual_selection.h"
#include "finder/product_code.h"
#include "finder/product_definition.h"

namespace finder {

std::string DevicePageUrl(const std::string& address) {
  const bool ipv6 = std::count(address.begin(), address.end(), ':') >= 2;
  return "http://" + (ipv6 ? "[" + address + "]" : address) + ":" +
         std::to_string(kDevicePagePort);
}

// A device asked in the background: for the link of the selected row, or
// whether an SNMPv3 row still answers after the settings changed.
struct DiscoveryListLogic::Probe {
  DeviceRow row;
  bool recheck = false;
  // Yields the device's sysObjectID, or nothing when the device did not answer.
  std::future<std::optional<std::string>> answer;
};

DiscoveryListLogic::DiscoveryListLogic(CDiscoveryModule& module, const Texts& texts,
                                       desktop::Screen& screen, DialogHost& host,
                                       ListOptions options)
    : module_(module), texts_(texts), screen_(screen), host_(host),
      options_(std::move(options)), session_(module, texts, screen),
      columns_(texts(text::kOtherLastDiscoveredBase), options_.folder) {
  session_.set_printer(options_.printer);
}

// The session stops first. Destroying a future from std::async blocks until its task ends, so
// clearing probes_ waits for pending answers.
DiscoveryListLogic::~DiscoveryListLogic() {
  session_.Stop();
  probes_.clear();  // waits for answers still on their way
}

void DiscoveryListLogic::Init() {
  Protocols p = options_.protocols ? *options_.protocols : CheckInstalledProtocols2();
  session_.Init(p);
  available_.protocols = p;
  available_.ipv6_os_allowed = session_.config().ipv6_os_allowed;
  view_.column_order = columns_.Read();
}

std::string DiscoveryListLogic::VersionText(const DeviceRow& row) const {
  return VersionLabel(row.version, texts_);
}

// While running, Stop and then Finish store the discovered addresses. Otherwise the selection,
// link and polled_rows_ are reset, since Start empties the session's rows, and running stays false
// when the session refuses to start because there is nothing to search.
void DiscoveryListLogic::StartStop() {
  if (view_.running) {
    session_.Stop();
    session_.Finish();
    view_.running = false;
    RowsChanged();
    return;
  }
  view_.selected.reset();
  view_.ok_enabled = false;
  view_.link.clear();
  polled_rows_ = 0;
  view_.running = session_.Start(options_.wake);
  RowsChanged();  // the list starts empty
}

// A change in row count is enough to bump the revision, because AddRow and RemoveRow update
// polled_rows_ themselves. The run's end is seen once, when the session stops running while the
// view still shows running.
void DiscoveryListLogic::Poll() {
  session_.Poll();
  if (session_.rows().size() != polled_rows_) {
    polled_rows_ = session_.rows().size();
    RowsChanged();
  }
  if (view_.running && !session_.running()) {
    session_.Finish();
    view_.running = false;
  }
  CollectProbes();
}

// An out-of-range index counts as no selection. Older probes may still be pending, but their
// answers are used only if their row is still the selected one.
void DiscoveryListLogic::Select(std::optional<size_t> row) {
  if (row && *row >= rows().size()) row.reset();
  view_.selected = row;
  view_.ok_enabled = row.has_value();
  view_.link.clear();
  if (row) StartProbe(rows()[*row], false);
}

void DiscoveryListLogic::StartProbe(const DeviceRow& row, bool recheck) {
  DeviceGetFn get = options_.get;
  if (!get) {
    DeviceCredentials creds{session_.config().community, session_.config().v3};
    get = [creds](const std::string& address, const std::string& oid, int version) {
      return DeviceGet(address, oid, version, creds);
    };
  }
  Probe probe;
  probe.row = row;
  probe.recheck = recheck;
  const std::string address = row.address;
  // Any version other than v3 is probed as v1.
  const int version = row.version == kSnmpV3 ? kSnmpV3 : kSnmpV1;
  // get and address are captured by value, because the task may outlive this call and the row.
  probe.answer = std::async(std::launch::async, [get, address, version] {
    return get(address, kOidSysObjectId, version);
  });
  probes_.push_back(std::move(probe));
}

// A zero wait checks readiness without blocking. A ready probe is erased before its answer is
// used, and its row is found again by value because indexes may have shifted; equal rows match the
// first.
void DiscoveryListLogic::CollectProbes() {
  for (auto it = probes_.begin(); it != probes_.end();) {
    if (it->answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    std::optional<std::string> answer = it->answer.get();
    const DeviceRow row = it->row;
    const bool recheck = it->recheck;
    it = probes_.erase(it);
    const std::vector<DeviceRow>& all = rows();
    auto at = std::find(all.begin(), all.end(), row);
    if (at == all.end()) continue;  // the row went meanwhile
    const size_t index = static_cast<size_t>(at - all.begin());
    // A recheck that answers keeps the row. One that does not answer removes the row and moves the
    // selection: the removed row clears it, and a later row shifts down, so selection 3 becomes 2
    // after row 1 goes.
    if (recheck) {
      if (answer) continue;
      session_.RemoveRow(index);
      polled_rows_ = session_.rows().size();
      if (view_.selected) {
        if (*view_.selected == index) {
          Select(std::nullopt);
        } else if (*view_.selected > index) {
          --*view_.selected;
        }
      }
      RowsChanged();
      continue;
    }
    // The link is set only while the probed row is still selected, and the matching product is
    // marked found on the module's products.
    if (!answer || view_.selected != index) continue;
    if (COID* product = module_.products().ForSysObjectId(*answer)) product->found = true;
    view_.link = DevicePageUrl(row.address);
  }
}

void DiscoveryListLogic::OpenLink() {
  // An empty link does nothing, and a failed OpenUrl shows an error naming the link.
  if (view_.link.empty() || screen_.OpenUrl(view_.link)) return;
  screen_.Show({desktop::UiText::Of(desktop::FormatText(
                    texts_.Text(text::kLinkUnavailable), {view_.link})),
                desktop::UiText::Id(text::kErrorCaption), desktop::Icon::kError});
}

// A cancelled settings dialog calls settings.Cancel and leaves the session unchanged.
void DiscoveryListLogic::Advanced() {
  SearchSettingsLogic settings(module_, texts_, screen_, host_, available_,
                               session_.search_settings(), options_.v3_support,
                               CSNMPRegistry(session_.StoreContextOf()));
  settings.set_help_page(
      HelpPage(options_.folder, HelpFile(), kHelpContextSettings));
  if (!host_.RunSearchSettings(settings)) {
    settings.Cancel();
    return;
  }
  session_.ApplySearchSettings(settings.view().values);
  // The SNMP settings may have changed too: every SNMPv3 row must still
  // answer with the ID file now in use.
  session_.LoadSnmpSettings();
  // Each SNMPv3 row gets a recheck probe, and Poll removes those that no longer answer.
  for (const DeviceRow& r : rows())
    if (r.version == kSnmpV3) StartProbe(r, true);
}

// No manual row is added once the list holds kMaxListRows.
void DiscoveryListLogic::ManualSelection() {
  if (rows().size() >= kMaxListRows) {
    screen_.Show({desktop::UiText::Id(text::kListFull),
                  desktop::UiText::Id(text::kErrorCaption), desktop::Icon::kError});
    return;
  }
  ManualAvailability a;
  a.ipv4 = available_.protocols.ipv4;
  a.ipv6 = available_.ipv6();
  a.ipx = available_.protocols.ipx;
  ManualCredentials creds{CSNMPRegistry(session_.StoreContextOf()),
                          module_.DeclaresCommunityName(),
                          session_.IdFileLibraryName()};
  ManualSelectionLogic manual(screen_, host_, a,
                              ShowsSnmpSettingsButton(module_, options_.v3_support),
                              std::move(creds), rows(), options_.get);
  if (!host_.RunManualSelection(manual)) {
    manual.Cancel();
    return;
  }
  session_.AddRow(manual.row());
  polled_rows_ = rows().size();
  RowsChanged();
}

// With the product code taken from the definition, the help file comes from the definition's
// resource; otherwise it is a fixed text.
std::string DiscoveryListLogic::HelpFile() const {
  if (options_.product_code == kProductFromDefinition)
    return TextOf(texts_, module_.generic().ResourceId(kResHelpFile));
  return texts_(text::kOtherHelpFile);
}

void DiscoveryListLogic::Help() {
  OpenHelp(HelpPage(options_.folder, HelpFile(), kHelpContextList), texts_, screen_);
}

void DiscoveryListLogic::SaveColumnOrder() { columns_.Write(view_.column_order); }

// When the session refuses, the dialog stays open and the view is left as it is.
bool DiscoveryListLogic::Ok() {
  if (!session_.Ok(view_.selected)) return false;
  view_.running = false;
  SaveColumnOrder();
  return true;
}

void DiscoveryListLogic::Cancel() {
  session_.Cancel();
  view_.running = false;
  SaveColumnOrder();
}

// Refused while a run is going on, so that the run is always stopped through StartStop or Ok
// first.
bool DiscoveryListLogic::Close() {
  if (view_.running) return false;
  Cancel();
  return true;
}

}  // namespace finder
