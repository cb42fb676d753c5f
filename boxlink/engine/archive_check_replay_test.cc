// The archive check's fuzz target, run in every build for a short while:
// its seeds (small archives of every layout, from backups of the simulated
// device) and a fixed number of mutations of them. A libFuzzer build
// (scripts/fuzz) runs the same target without limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "boxlink/engine/archive_check.h"
#include "boxlink/testing/engine_test_env.h"

namespace boxlink::fuzz {
int ArchiveCheckInput(const uint8_t* data, size_t size);
}  // namespace boxlink::fuzz

namespace boxlink {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Seeds() {
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(CORPUS_DIR)) seeds.push_back(e.path());
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

TEST(ArchiveCheckReplayTest, EverySeedIsASoundArchive) {
  enginetest::EngineTestEnv env;
  std::vector<fs::path> seeds = Seeds();
  // One of each layout, and storage with plain members.
  ASSERT_EQ(seeds.size(), 4u);
  for (const fs::path& seed : seeds) {
    ArchiveCheckOptions o;
    o.cipher_library = CIPHERLIB_SO;
    o.hash_library = DIGESTLIB_SO;
    ArchiveCheckResult r = CheckArchive(seed.string(), o);
    EXPECT_EQ(r.kind, uint32_t{ZB_VERIFY_GOOD}) << seed << ": " << r.member << ": " << r.detail;
    EXPECT_EQ(r.documents, 2u) << seed;
  }
}

TEST(ArchiveCheckReplayTest, MutatedSeedsGiveAResult) {
  enginetest::EngineTestEnv env;
  std::vector<std::string> seeds;
  for (const fs::path& seed : Seeds()) seeds.push_back(enginetest::ReadFile(seed.string()));
  ASSERT_FALSE(seeds.empty());
  std::mt19937 rng(20261213);
  auto at = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng); };
  constexpr int kMutations = 2000;
  for (int i = 0; i < kMutations; ++i) {
    std::string input = seeds[size_t(i) % seeds.size()];
    switch (rng() % 4) {
      case 0: input[at(input.size() - 1)] ^= char(1u << at(7)); break;
      case 1: input.resize(at(input.size())); break;
      case 2: input.insert(at(input.size()), std::string(at(16), char(rng()))); break;
      default: input[at(input.size() - 1)] = char(rng()); break;
    }
    // Aborts on a result that contradicts itself or copies left behind.
    fuzz::ArchiveCheckInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
}

}  // namespace
}  // namespace boxlink
