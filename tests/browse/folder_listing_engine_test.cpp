// The folder listing against the application's engine and the office's server on loopback: what the two
// engines report shows in each listed item's state. An item on its way in, one the server still needs,
// the conflict copy the engine makes, and a file the engine cannot write here, each with its directory.
//
// Transfers are made slow enough to watch by limiting an engine's receive rate. No folder is paused or
// reconfigured: resuming a folder can make this engine version drop the connection (an index update
// overtakes the new cluster config), and reconnecting may then take twenty seconds or more.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/failure.hpp"
#include "browse/folder_listing.hpp"
#include "support/files.hpp"
#include "support/loopback_pair.hpp"

namespace durnavel::browse {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = FileSyncState::Kind;
using Listing = std::vector<FolderEntry>;
using syncthing::Json;
using syncthing::Method;

// Generous: these runs share the machine with the rest of the suite.
constexpr auto kSyncLimit = 90s;

// Larger than the burst the engine's rate limiter lets through at once (512 KiB), so that at 10 KiB/s
// the transfer lasts minutes.
const std::string kLargeContent(4 << 20, 'o');

const FolderEntry* find_entry(const Listing& listing, const std::string& name) {
  for (const auto& entry : listing) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool in_transfer(const FolderEntry* entry) {
  return entry && (entry->local.kind == Kind::Downloading || entry->local.kind == Kind::Queued);
}

std::string shown(const Listing& listing) { return nlohmann::ordered_json(listing).dump(); }

// One engine receives at 10 KiB/s while the object lives, also from its peer on loopback (which the
// engine counts as its LAN).
class SlowReceive {
 public:
  using PatchOptions = std::function<void(const Json&)>;
  explicit SlowReceive(PatchOptions patch) : patch_(std::move(patch)) { set(10); }
  ~SlowReceive() {
    try {
      set(0);
    } catch (const std::exception& error) {
      ADD_FAILURE() << "lifting the receive limit: " << error.what();
    }
  }
  SlowReceive(const SlowReceive&) = delete;
  SlowReceive& operator=(const SlowReceive&) = delete;

 private:
  void set(int kib_per_second) {
    patch_(Json{{"maxRecvKbps", kib_per_second}, {"limitBandwidthInLan", kib_per_second != 0}});
  }
  PatchOptions patch_;
};

// The two engines are started once for all cases; each case works in a directory of its own.
class FolderListingEngines : public ::testing::Test {
 protected:
  struct Engines {
    test::EngineHarness harness;
    test::LoopbackPair pair{harness, harness.manager()};
  };

  static void SetUpTestSuite() {
    engines_ = std::make_unique<Engines>();
    connected_ = test::eventually([] { return pair().connected(); }, kSyncLimit);
  }
  static void TearDownTestSuite() { engines_.reset(); }
  void SetUp() override { ASSERT_TRUE(connected_) << "the server never connected"; }

  static test::LoopbackPair& pair() { return engines_->pair; }

  static Listing list(const std::string& path, FileSyncState upload = {Kind::Uploading}) {
    const auto st = pair().st;
    const syncthing::EngineGet get = [st](const std::string& path_and_query) {
      return st->get_if_running(path_and_query);
    };
    const syncthing::FolderRef folder{pair().folder_id, pair().app_dir.string(), pair().server_id};
    const syncthing::EngineGetText get_text = [st](const std::string& path_and_query) {
      return st->get_text_if_running(path_and_query);
    };
    return pair().harness.run(list_folder(get, get_text, folder, path, upload));
  }

  // Lists `path` until `holds` is true of the listing (a directory that is not here yet lists as nothing),
  // and gives the last listing.
  static Listing list_until(const std::string& path, const std::function<bool(const Listing&)>& holds) {
    Listing last;
    const bool held = test::eventually(
        [&] {
          try {
            last = list(path);
          } catch (const Failure&) {
            last.clear();
          }
          return holds(last);
        },
        kSyncLimit);
    EXPECT_TRUE(held) << "last listing of " << path << ": " << shown(last);
    return last;
  }

  static SlowReceive::PatchOptions here_options() {
    return [](const Json& options) {
      pair().harness.run(pair().st->request(Method::Patch, "/rest/config/options", options));
    };
  }
  static SlowReceive::PatchOptions server_options() {
    return [](const Json& options) { pair().server.rest(Method::Patch, "/rest/config/options", options); };
  }

  // Scans this device's copy of the folder; the engine answers when the scan is done.
  static void scan_here() {
    pair().harness.run(pair().st->request(Method::Post, "/rest/db/scan?folder=" + pair().folder_id));
  }

  // `relative` made on both sides before either engine has scanned it: here "oficina", an hour old, and
  // "servidor" on the server. An engine never overwrites a change it has not scanned yet (it rescans
  // first), so in whatever order the two exchange their versions, the versions are in conflict, and the
  // older, this device's, loses: the engine here sets it aside under a conflict name and takes the
  // server's.
  static void change_on_both_sides(const std::string& relative) {
    const fs::path here = pair().app_dir / relative;
    test::write_file(here, "oficina");
    fs::last_write_time(here, fs::file_time_type::clock::now() - 1h);
    pair().write_on_server(relative, "servidor");
    scan_here();
  }

  static inline std::unique_ptr<Engines> engines_;
  static inline bool connected_ = false;
};

TEST_F(FolderListingEngines, AFileOnItsWayInIsListedAsIncomingUntilItHasArrived) {
  {
    SlowReceive slow(here_options());
    pair().write_on_server("Entrant/gran.bin", kLargeContent);

    const auto listing = list_until("Entrant", [](const Listing& listing) {
      const auto* big = find_entry(listing, "gran.bin");
      return big && big->incoming;
    });
    const auto* big = find_entry(listing, "gran.bin");
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(in_transfer(big)) << shown(listing);
    EXPECT_FALSE(big->is_dir);
    EXPECT_EQ(listing.size(), 1u) << "the engine's temporary file is not listed: " << shown(listing);

    const auto root = list("");
    const auto* dir = find_entry(root, "Entrant");
    ASSERT_NE(dir, nullptr) << shown(root);
    EXPECT_TRUE(dir->is_dir);
    EXPECT_TRUE(in_transfer(dir)) << "the directory shows what lies below it: " << shown(root);
  }

  // At full speed the file arrives and is listed from the disk, with nothing pending.
  const auto listing = list_until("Entrant", [](const Listing& listing) {
    const auto* big = find_entry(listing, "gran.bin");
    return big && !big->incoming && big->local.kind == Kind::Synced;
  });
  const auto* big = find_entry(listing, "gran.bin");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->size, kLargeContent.size());
}

TEST_F(FolderListingEngines, AFileTheServerStillNeedsIsUploadingOrWaitingUntilItHasIt) {
  {
    SlowReceive slow(server_options());
    test::write_file(pair().app_dir / "Pujada/informe.pdf", kLargeContent);
    scan_here();

    const auto listing = list_until("Pujada", [](const Listing& listing) {
      const auto* file = find_entry(listing, "informe.pdf");
      return file && file->local.kind == Kind::Uploading;
    });
    ASSERT_NE(find_entry(listing, "informe.pdf"), nullptr);

    const auto offline = list("Pujada", upload_state_for_overview("offline"));
    const auto* waiting = find_entry(offline, "informe.pdf");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->local.kind, Kind::WaitingUpload) << shown(offline);

    const auto root = list("");
    const auto* dir = find_entry(root, "Pujada");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->local.kind, Kind::Uploading) << shown(root);
  }

  // Once the server has the file, nothing is pending for it.
  list_until("Pujada", [](const Listing& listing) {
    const auto* file = find_entry(listing, "informe.pdf");
    return file && file->local.kind == Kind::Synced;
  });
  EXPECT_TRUE(test::read_file(pair().server_dir / "Pujada/informe.pdf") == kLargeContent);
}

TEST_F(FolderListingEngines, TheCopyTheEngineSetsAsideInAConflictIsListedAsAConflict) {
  change_on_both_sides("Conflicte/pressupost.txt");

  const auto is_copy = [](const FolderEntry& entry) {
    return !entry.incoming && entry.name.find(".sync-conflict-") != std::string::npos;
  };
  const auto listing = list_until("Conflicte", [&](const Listing& listing) {
    return std::any_of(listing.begin(), listing.end(), is_copy);
  });
  const auto copy = std::find_if(listing.begin(), listing.end(), is_copy);
  ASSERT_NE(copy, listing.end());
  EXPECT_EQ(copy->local.kind, Kind::Conflict) << shown(listing);
  EXPECT_EQ(test::read_file(pair().app_dir / "Conflicte" / copy->name), "oficina") << "this device's version";
  EXPECT_TRUE(test::eventually(
      [] { return test::read_file(pair().app_dir / "Conflicte/pressupost.txt") == "servidor"; }, kSyncLimit));
}

TEST_F(FolderListingEngines, AFileTheEngineCannotWriteHereIsAnErrorWithItsReason) {
  // A 250-byte name is valid on both sides, but the conflict name under which the engine would set this
  // device's copy aside ("NAME.sync-conflict-DATE-TIME-DEVICE") exceeds the 255-byte limit, so the server's
  // version cannot be written here. (The engine's temporary names are hashed when long, so a plain
  // download of such a name succeeds.)
  const std::string name = std::string(246, 'n') + ".pdf";
  change_on_both_sides("Errors/" + name);

  const auto listing = list_until("Errors", [&](const Listing& listing) {
    const auto* file = find_entry(listing, name);
    return file && file->local.kind == Kind::Error;
  });
  const auto* file = find_entry(listing, name);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->local.reason, ErrorReason::TooLong) << shown(listing);
  EXPECT_EQ(listing.size(), 1u) << "the file the engine still needs is listed once, from the disk";

  const auto root = list("");
  const auto* dir = find_entry(root, "Errors");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->local, FileSyncState::error(ErrorReason::TooLong)) << shown(root);
  EXPECT_EQ(test::read_file(pair().app_dir / "Errors" / name), "oficina") << "this device's copy is kept";
}

}  // namespace
}  // namespace durnavel::browse
