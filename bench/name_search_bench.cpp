// Find in disk on a full store, run on demand:
//
//   name_search_bench [folder]      (folder defaults to /var/tmp)
//
// Fills a store on an in-memory drive with 12,286 entries (every record
// the table has: 286 folders of 42 entries each, names like
// "report-01234.txt"), builds the node tree and its mirror in folder as
// the window does, then times FindNodesByName for a few parts against a
// bare walk over the same nodes (the least any search must do), each the
// best of 50 rounds.  The goal: a search answers in under 50 ms.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/TestEnv.h"
#include "store/NameSearch.h"
#include "store/StoreEngine.h"
#include "store/StoreFormat.h"
#include "store/StoreFormatter.h"

namespace {

constexpr int kEntries = tovek::kRecordCount - 2;
constexpr int kPerFolder = 42;
constexpr int kRounds = 50;
constexpr double kGoalMs = 50.0;

template <typename Work>
double BestMs(Work work) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
  }
  return best;
}

// Visits every node below root and reads the length of its path.
std::size_t BareWalk(const tovek::EntryNode& root) {
  std::size_t bytes = 0;
  std::vector<const tovek::EntryNode*> pending{&root};
  while (!pending.empty()) {
    const tovek::EntryNode* node = pending.back();
    pending.pop_back();
    bytes += node->path.size();
    for (const tovek::EntryNode* c = node->first_child; c != nullptr; c = c->next_sibling) {
      pending.push_back(c);
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/var/tmp";
  const std::string mirror = dir + "/name-search-bench." + std::to_string(::getpid());
  tovek::TestEnv env;
  const std::string drive = "/dev/bench0";
  env.AddDrive(drive, 64 << 20);
  tovek::FormatOptions options;
  if (!tovek::FormatArea(&env, drive, options).ok()) return 1;
  tovek::StoreEngine engine(&env);
  if (!engine.MountStore(drive, 0, 0).ok()) return 1;
  int made = 0;
  int folder = tovek::kRootIndex;
  while (made < kEntries) {
    char name[32];
    const bool top = made % (kPerFolder + 1) == 0;
    std::snprintf(name, sizeof name, top ? "folder-%05d" : "report-%05d.txt", made);
    int index = 0;
    if (!engine.AddFolder(top ? tovek::kRootIndex : folder, name, &index).ok()) return 2;
    if (top) folder = index;
    ++made;
  }
  tovek::EntryNodePtr root;
  engine.BuildEntryTree(mirror, tovek::kRootIndex, nullptr, 1, &root);
  if (root == nullptr) return 3;

  std::size_t sink = 0;
  const double walk = BestMs([&] { sink += BareWalk(*root); });
  std::printf("%d entries; bare walk over the node tree: %.3f ms\n", made, walk);
  int failed = 0;
  for (const char* part : {"e", "REPORT-1", "report-12285", "no such name", "中文"}) {
    std::size_t found = 0;
    const double ms = BestMs([&] { found = tovek::FindNodesByName(*root, part).size(); });
    std::printf("  \"%s\": %zu found in %.3f ms, %.1f x the walk, %.3f of the %.0f ms goal\n", part,
                found, ms, ms / walk, ms / kGoalMs, kGoalMs);
    if (ms >= kGoalMs) ++failed;
  }
  std::filesystem::remove_all(mirror);
  return sink == 0 || failed > 0 ? 4 : 0;
}
