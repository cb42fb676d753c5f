// Downloading a 200 MB box tree from the simulated device: our transfer
// classes (plain FTP and the wrapper library) against curl fetching the
// same files over one connection. Compare the bytes_per_second columns;
// the goal is at least 90 % of curl's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "boxlink/transfer/plain_ftp.h"
#include "boxlink/transfer/ssl_ftp.h"
#include "boxlink/transfer/transfer_library.h"
#include "devsim/core/loopback.h"
#include "devsim/ftp/ftp_test_server.h"
#include "platform/testing/fake_env.h"
#include "platform/testing/temp_dir.h"

namespace {
namespace fs = std::filesystem;

constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 20;
constexpr size_t kFileBytes = 1 << 20;  // 200 files of 1 MB
// The tree holds 10 folders of 20 files of 1 << 20 = 1,048,576 bytes each, so kTreeBytes is 200 ×
// 1,048,576 = 209,715,200; starting from int64_t keeps the product out of int arithmetic.
constexpr int64_t kTreeBytes = int64_t{kFolders} * kFilesPerFolder * kFileBytes;

// The shared fixture: a fake environment running in real time, a temporary local directory, two
// test FTP servers on one loopback address (port 21 for the plain class and curl, 2121 for the
// wrapper library) and the loaded wrapper library. Members are built in declaration order, so
// `use` is built from an already constructed `env`.
struct World {
  platform::FakeEnv env{1};  // real time
  platform::ScopedEnv use{&env};
  platform::ScopedTempDir local{"zelt-bench"};
  std::unique_ptr<devsim::TestFtpServer> plain_server, wrapper_server;
  std::unique_ptr<platform::Library> wrapper;

  World() {
    devsim::TestFtpServerOptions o;
    o.address = devsim::AllocateLoopbackAddress();
    o.port = 21;
    plain_server = std::make_unique<devsim::TestFtpServer>(o);
    o.port = 2121;
    wrapper_server = std::make_unique<devsim::TestFtpServer>(o);
    // The fixed seed 1 gives every run the same pseudo-random page, and every file on both servers
    // holds that same 1 MB page.
    std::mt19937 gen(1);
    std::string page(kFileBytes, '\0');
    for (auto& c : page) c = static_cast<char>(gen());
    // Both servers get the identical tree F000..F009/PAGE000..PAGE019.IMG under
    // /BOX/DATA/B0000001, so the plain and wrapper runs move the same bytes.
    for (auto* s : {plain_server.get(), wrapper_server.get()})
      for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kFilesPerFolder; ++i) {
          char name[64];
          std::snprintf(name, sizeof name, "/BOX/DATA/B0000001/F%03d/PAGE%03d.IMG", f, i);
          platform::WriteTestFile(s->Local(name), page);
        }
    // The program directory is pointed at FTPSHIM_DIR before the wrapper library is loaded by its
    // bare file name.
    env.SetProgramDir(FTPSHIM_DIR);
    wrapper = boxlink::LoadTransferLibrary("ftpshim.dll");
  }
};

// A function-local static builds the servers and the 200-file tree once, in whichever benchmark
// runs first; all three benchmarks share it afterwards.
World& TheWorld() {
  static World w;
  return w;
}

// Each iteration opens a fresh connection, downloads the whole tree and closes; deleting the local
// copy happens with timing paused, so only connect, transfer and close are measured.
void DownloadWith(benchmark::State& state, bool use_wrapper) {
  World& w = TheWorld();
  auto& server = use_wrapper ? *w.wrapper_server : *w.plain_server;
  // The record starts zeroed; only Host and FtpPort are filled in.
  ZBSESSION session{};
  std::strcpy(session.Host, server.host().c_str());
  session.FtpPort = static_cast<uint32_t>(server.port());
  for (auto _ : state) {
    std::unique_ptr<boxlink::CBaseFtp> ftp;
    if (use_wrapper)
      ftp = std::make_unique<SSLFTP::COrielFtp>(w.wrapper.get());
    else
      ftp = std::make_unique<FTP::COrielFtp>();
    ftp->FtpOpenConnection(&session, devsim::TestFtpServer::kUser,
                           devsim::TestFtpServer::kPassword);
    std::string dest = w.local.Sub("ours");
    ftp->DownloadTree(dest, "/BOX/DATA/B0000001");
    ftp->FtpCloseConnection();
    state.PauseTiming();
    fs::remove_all(dest);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kTreeBytes);
}

void BM_TreeDownloadPlain(benchmark::State& state) { DownloadWith(state, false); }
void BM_TreeDownloadWrapper(benchmark::State& state) { DownloadWith(state, true); }

// The config lists one url/output pair per file, 200 pairs in all, and is written once, outside
// the timed loop.
void BM_TreeDownloadCurl(benchmark::State& state) {
  World& w = TheWorld();
  auto& server = *w.plain_server;
  // One curl process fetching every file over one control connection.
  std::string config = w.local.Sub("curl.cfg");
  std::string dest = w.local.Sub("curl");
  {
    std::ofstream cfg(config);
    cfg << "user = \"user:secret\"\nsilent\nshow-error\ncreate-dirs\n";
    for (int f = 0; f < kFolders; ++f)
      for (int i = 0; i < kFilesPerFolder; ++i) {
        char rel[64];
        std::snprintf(rel, sizeof rel, "F%03d/PAGE%03d.IMG", f, i);
        cfg << "url = \"ftp://" << server.host() << ":" << server.port()
            << "/BOX/DATA/B0000001/" << rel << "\"\noutput = \"" << dest << "/"
            << rel << "\"\n";
      }
  }
  for (auto _ : state) {
    // Active mode like our Oriel transfers; in passive mode curl 7.88 waits
    // out its 1 s poll interval on most transfers of a reused connection.
    int rc = std::system(("curl --ftp-port - --config " + config).c_str());
    // A non-zero exit status from std::system reports the run as failed with an error message.
    if (rc != 0) state.SkipWithError("curl failed");
    state.PauseTiming();
    fs::remove_all(dest);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kTreeBytes);
}

// Three iterations for each of the two transfer classes and one for curl, all on wall-clock time
// so network waits count.
BENCHMARK(BM_TreeDownloadPlain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TreeDownloadWrapper)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TreeDownloadCurl)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
