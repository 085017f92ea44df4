#include "commands/browse_commands.hpp"

#include "browse/file_import.hpp"
#include "browse/folder_listing.hpp"
#include "browse/move_plan.hpp"
#include "browse/sync_index.hpp"
#include "browse/synced_item_actions.hpp"
#include "browse/synced_path.hpp"

namespace durnavel::commands {

namespace {

using nlohmann::ordered_json;

// The engine-facing commands need the manager; without it they answer at once.
std::shared_ptr<BrowseHost> engine_host(App& app) {
  auto host = app.state().try_get<BrowseHost>();
  if (!host || !host->engine_registered()) throw Failure("Syncthing no disponible");
  return host;
}

Task<syncthing::FolderRef> primary_folder(BrowseHost& host) {
  auto folder = co_await host.wait_primary_folder();
  if (!folder) throw Failure(std::string(browse::text::no_folder));
  co_return *folder;
}

// About one screen of rows, sent ahead of the rest in the compact form.
constexpr std::size_t kFirstScreenRows = 64;

Task<std::vector<browse::FolderEntry>> listing(Args& args, const std::string& path,
                                               browse::FirstScreen first_screen = {}) {
  auto host = engine_host(args.app());
  const syncthing::FolderRef folder = co_await primary_folder(*host);
  const auto upload = browse::upload_state_for_overview(host->overview().state);
  const syncthing::EngineGet get = [host](const std::string& path_and_query) {
    return host->get_if_running(path_and_query);
  };
  const syncthing::EngineGetText get_text = [host](const std::string& path_and_query) {
    return host->get_text_if_running(path_and_query);
  };
  // The index's reads go side by side only on connections still open and not held by another listing
  // under way (the page lists the clients and the client's folder at once): an idle screen's listings
  // then open none.
  const auto readers = host->index_readers().claim(host->kept_connections());
  co_return co_await browse::list_folder(get, get_text, folder, path, upload, readers.readers(),
                                         &args.app().runtime(), std::move(first_screen));
}

// A large listing's answer takes a while to write: it is written on the blocking pool, so that the
// runtime's thread goes on answering other commands meanwhile.
constexpr std::size_t kRowsWrittenInPlace = 2000;

template <typename Write>
Task<JsonText> answer_text(Runtime& runtime, std::size_t rows, Write write) {
  if (rows < kRowsWrittenInPlace) co_return JsonText{write()};
  // Awaited apart from the braces: g++ 12 destroys what a co_await inside them gives twice.
  std::string text = co_await runtime.run_blocking(std::move(write));
  co_return JsonText{std::move(text)};
}

Task<JsonText> list_folder(Args args) {
  const std::string path = args.text("path");
  const auto entries = co_await listing(args, path);
  auto write = [&] { return browse::entries_json(entries); };
  co_return co_await answer_text(args.app().runtime(), entries.size(), std::move(write));
}

// The answer to a listing whose token is the one the page holds.
constexpr std::string_view kSameListing = R"({"same":true})";

// The same listing in its compact form, which the page reads as it arrives over its own scheme: the first
// screen of rows goes ahead as soon as it is known, before the rest of a large directory is read. The
// answer carries the listing's token; given the token of the listing the page holds ("unless"), a listing
// that holds the same answers kSameListing alone, and nothing goes ahead (the page keeps its rows until
// the whole listing is in).
Task<JsonText> list_folder_rows(Args args) {
  const std::string path = args.text("path");
  const std::optional<std::string> held = args.optional_text("unless");
  const std::string dir = browse::directory_key(path);
  browse::RowStates states;
  std::optional<std::size_t> sent;
  // Named, not a temporary in the awaited call: GCC 12 destroys such a temporary twice.
  browse::FirstScreen first_screen;
  if (!held) {
    first_screen = {kFirstScreenRows, [&](std::span<const browse::FolderEntry> first) {
                      args.send_ahead(browse::rows_head_text(first, dir, states));
                      sent = first.size();
                    }};
  }
  const auto entries = co_await listing(args, path, std::move(first_screen));
  auto write = [&]() -> std::string {
    const std::string token = browse::listing_token(entries);
    if (held == token) return std::string(kSameListing);
    if (!sent) return browse::entries_rows_text(entries, dir, kFirstScreenRows, token);
    return browse::rows_rest_text(std::span(entries).subspan(*sent), states, token);
  };
  co_return co_await answer_text(args.app().runtime(), entries.size(), std::move(write));
}

Task<Json> import_files(Args args) {
  std::string into = args.text("into");
  std::vector<std::string> sources = args.text_list("sources");
  auto host = engine_host(args.app());
  const syncthing::FolderRef folder = co_await primary_folder(*host);
  auto names =
      co_await browse::import_files(args.app().runtime(), folder.path, std::move(into), std::move(sources));
  co_return Json(names);
}

// The stored overview's folder path, through the injected monitor.
std::optional<std::string> folder_path(const Args& args) {
  return args.state<BrowseHost>("monitor")->overview().folder_path;
}

}  // namespace

// The commands whose work grows with the number of paths run off the UI thread (add_blocking); opening and
// revealing one item stay on it, where the desktop's launch context lives.
void register_browse_commands(CommandTable& table) {
  table.add_async("list_folder", list_folder);
  table.add_async("list_folder_rows", list_folder_rows);
  table.add_async("import_files", import_files);
  table.add_blocking("plan_moves", [](const Args& args) {
    const auto folder = folder_path(args);
    const auto paths = args.text_list("paths");
    const auto into = args.text("into");
    if (!folder) throw Failure(std::string(browse::text::no_folder));
    return Json(ordered_json(browse::build_move_plan(*folder, paths, into)));
  });
  table.add_blocking("execute_moves", [](const Args& args) {
    const auto folder = folder_path(args);
    const auto plan = args.list("plan", browse::planned_move_from_json);
    if (!folder) throw Failure(std::string(browse::text::no_folder));
    return Json(browse::apply_moves(*folder, plan));
  });
  table.add_sync("open_sync_folder", [](const Args& args) {
    const auto folder = folder_path(args);
    browse::open_sync_folder(args.app().shell().desktop(), folder, args.optional_text("path"));
    return Json();
  });
  table.add_sync("open_synced_file", [](const Args& args) {
    const auto folder = folder_path(args);
    browse::open_synced_file(args.app().shell().desktop(), folder, args.text("path"));
    return Json();
  });
  table.add_sync("reveal_synced_file", [](const Args& args) {
    const auto folder = folder_path(args);
    browse::reveal_synced_file(args.app().shell().desktop(), folder, args.text("path"));
    return Json();
  });
  table.add_blocking("delete_synced_files", [](const Args& args) {
    const auto folder = folder_path(args);
    return Json(browse::delete_synced_files(args.app().shell().desktop(), folder, args.text_list("paths")));
  });
}

}  // namespace durnavel::commands
