#include "shell/gtk/secret_store.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace durnavel::gtk {

namespace {

using StoreError = shell::CredentialStore::StoreError;
using ErrorKind = shell::CredentialStore::ErrorKind;

// Items are found by their two attributes alone, whatever schema name another program stored them with.
const SecretSchema* entry_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.durnavel.sync.Credential";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

Attributes entry_attributes(const std::string& service, const std::string& user) {
  Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(table.get(), g_strdup("user"), g_strdup(user.c_str()));
  return table;
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
  std::size_t size() const { return g_list_length(items); }
  SecretItem* first() const { return SECRET_ITEM(items->data); }
};

// Errors that mean the store was not reached, as opposed to a store that answered with a failure.
bool is_unreachable(const GError* error) {
  // No bus, a closed connection, a cancelled call; but not a remote error that GDBus has no name for.
  if (error->domain == G_IO_ERROR) return error->code != G_IO_ERROR_DBUS_ERROR;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_NO_NETWORK:
    case G_DBUS_ERROR_ACCESS_DENIED:
    case G_DBUS_ERROR_AUTH_FAILED:
    case G_DBUS_ERROR_LIMITS_EXCEEDED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

// A keyring restarted under this program no longer knows the session that libsecret opened with the one
// before it: as good as a lost connection.
bool is_lost_session(const GError* error) {
  constexpr std::string_view kNoSession = "org.freedesktop.Secret.Error.NoSession";
  if (g_dbus_error_is_remote_error(error)) {
    gchar* name = g_dbus_error_get_remote_error(error);
    const bool lost = name && std::string_view(name) == kNoSession;
    g_free(name);
    return lost;
  }
  // libsecret strips the error's name from most of its failures; GNOME Keyring's own words remain.
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR)) return false;
  const std::string_view message(error->message);
  return message == "The session does not exist" ||
         message == "The session wrapping the secret does not exist";
}

constexpr std::string_view kNoAnswer = "the Secret Service did not answer";

std::string describe_limit(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("{} s", limit.count() / 1000);
  return fmt::format("{} ms", limit.count());
}

// One operation on the store: its calls run on the store's own main context, pushed as this thread's
// default, and share one cancellable that the time limit cancels. Should a call not end even after it was
// cancelled, the operation gives up a moment later and leaves the late answer to be dropped.
class Operation {
 public:
  Operation(GMainContext* context, std::chrono::milliseconds limit)
      : context_(context), limit_(limit), cancellable_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
    timer_ = g_timeout_source_new(static_cast<guint>(limit_.count()));
    g_source_set_callback(timer_, &Operation::on_time_limit, this, nullptr);
    g_source_attach(timer_, context_);
  }
  ~Operation() {
    g_source_destroy(timer_);
    g_source_unref(timer_);
    if (grace_) {
      g_source_destroy(grace_);
      g_source_unref(grace_);
    }
    g_object_unref(cancellable_);
    g_main_context_pop_thread_default(context_);
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  GCancellable* cancellable() const { return cancellable_; }

  // Starts one asynchronous call, start(cancellable, callback, data), and waits for its result.
  template <typename Start>
  Ref<GAsyncResult> wait(Start start) {
    auto* waiter = new Waiter;
    start(cancellable_, &Operation::on_ready, waiter);
    while (!waiter->result && !gave_up_) g_main_context_iteration(context_, TRUE);
    if (!waiter->result) {
      waiter->abandoned = true;  // freed by its late callback
      throw unreachable(std::string(kNoAnswer) + " within " + describe_limit(limit_));
    }
    Ref<GAsyncResult> result(waiter->result);
    delete waiter;
    return result;
  }

  // Throws the store's error for a failed call; takes `error`.
  [[noreturn]] void fail(GError* error) const {
    StoreError out{ErrorKind::PlatformFailure, error ? error->message : "unknown error", "", 0};
    if (timed_out_) {
      out = unreachable(std::string(kNoAnswer) + " within " + describe_limit(limit_));
    } else if (error && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
      out.kind = ErrorKind::Locked;
    } else if (error && (is_unreachable(error) || is_lost_session(error))) {
      out.kind = ErrorKind::NoStorageAccess;
    }
    if (error) g_error_free(error);
    throw out;
  }

  SecretService* service() {
    auto result = wait([](GCancellable* c, GAsyncReadyCallback done, gpointer data) {
      secret_service_get(SECRET_SERVICE_NONE, c, done, data);
    });
    GError* error = nullptr;
    SecretService* service = secret_service_get_finish(result.get(), &error);
    if (!service) fail(error);
    return service;
  }

  static StoreError unreachable(std::string detail) {
    return StoreError{ErrorKind::NoStorageAccess, std::move(detail), "", 0};
  }

  // The default collection, where a new entry goes; none when there is no such collection yet.
  SecretCollection* default_collection(SecretService* service) {
    auto result = wait([&](GCancellable* c, GAsyncReadyCallback done, gpointer data) {
      secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c, done, data);
    });
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_finish(result.get(), &error);
    if (error) fail(error);
    return collection;
  }

 private:
  struct Waiter {
    GAsyncResult* result = nullptr;
    bool abandoned = false;
  };

  static void on_ready(GObject*, GAsyncResult* result, gpointer data) {
    auto* waiter = static_cast<Waiter*>(data);
    if (waiter->abandoned) {
      delete waiter;
      return;
    }
    waiter->result = G_ASYNC_RESULT(g_object_ref(result));
  }

  static gboolean on_time_limit(gpointer data) {
    auto* self = static_cast<Operation*>(data);
    self->timed_out_ = true;
    g_cancellable_cancel(self->cancellable_);
    self->grace_ = g_timeout_source_new(1000);
    g_source_set_callback(self->grace_, &Operation::on_grace_over, self, nullptr);
    g_source_attach(self->grace_, self->context_);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_grace_over(gpointer data) {
    static_cast<Operation*>(data)->gave_up_ = true;
    return G_SOURCE_REMOVE;
  }

  GMainContext* context_;
  std::chrono::milliseconds limit_;
  GCancellable* cancellable_;
  GSource* timer_ = nullptr;
  GSource* grace_ = nullptr;
  bool timed_out_ = false;
  bool gave_up_ = false;
};

void search(Operation& op, SecretService* service, GHashTable* attributes, SecretSearchFlags flags,
            ItemList& found) {
  auto result = op.wait([&](GCancellable* c, GAsyncReadyCallback done, gpointer data) {
    secret_service_search(service, entry_schema(), attributes, flags, c, done, data);
  });
  GError* error = nullptr;
  found.items = secret_service_search_finish(service, result.get(), &error);
  if (error) op.fail(error);
}

StoreError ambiguous(const ItemList& found) {
  std::string paths;
  for (GList* node = found.items; node; node = node->next) {
    if (!paths.empty()) paths += ", ";
    paths += g_dbus_proxy_get_object_path(G_DBUS_PROXY(node->data));
  }
  return StoreError{ErrorKind::Ambiguous, paths, "", found.size()};
}

// A locked keyring is never unlocked from here: that would ask the user, and the caller does not wait for
// the user. It is reported as locked instead, so that the user can be told to unlock it.
StoreError locked(std::string detail) { return StoreError{ErrorKind::Locked, std::move(detail), "", 0}; }

// libsecret keeps one connection to the Secret Service for the process, bound to the daemon that answered
// first. When that daemon has gone (the keyring was restarted), every later call fails until the
// connection is dropped; so an unreachable store is asked once more over a fresh connection.
template <typename F>
auto with_fresh_connection_on_failure(F&& operation) {
  try {
    return operation();
  } catch (const StoreError& error) {
    if (error.kind != ErrorKind::NoStorageAccess || error.detail.starts_with(kNoAnswer)) throw;
  }
  secret_service_disconnect();
  return operation();
}

// Deletes one item through the Secret Service's own call. A service that wants the user asked first (it
// answers with a prompt) is not prompted: the item stays and the keyring is reported as locked.
void delete_item(Operation& op, SecretItem* item) {
  auto result = op.wait([&](GCancellable* c, GAsyncReadyCallback done, gpointer data) {
    g_dbus_proxy_call(G_DBUS_PROXY(item), "Delete", g_variant_new("()"), G_DBUS_CALL_FLAGS_NONE, -1, c, done,
                      data);
  });
  GError* error = nullptr;
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(item), result.get(), &error);
  if (!reply) {
    g_dbus_error_strip_remote_error(error);  // the keyring's own words, as libsecret gives them
    op.fail(error);
  }
  const gchar* prompt = nullptr;
  g_variant_get(reply, "(&o)", &prompt);
  const bool asks_user = std::string_view(prompt) != "/";
  g_variant_unref(reply);
  if (asks_user) throw locked("the keyring that holds the entry is locked");
}

}  // namespace

SecretStore::SecretStore(std::chrono::milliseconds time_limit)
    : time_limit_(time_limit), context_(g_main_context_new()) {}

SecretStore::~SecretStore() { g_main_context_unref(context_); }

std::optional<std::string> SecretStore::load(const std::string& service, const std::string& user) {
  std::lock_guard lock(mutex_);
  return with_fresh_connection_on_failure([&] { return load_once(service, user); });
}

void SecretStore::save(const std::string& service, const std::string& user, const std::string& secret) {
  std::lock_guard lock(mutex_);
  with_fresh_connection_on_failure([&] { save_once(service, user, secret); });
}

bool SecretStore::remove(const std::string& service, const std::string& user) {
  std::lock_guard lock(mutex_);
  return with_fresh_connection_on_failure([&] { return remove_once(service, user); });
}

std::optional<std::string> SecretStore::load_once(const std::string& service, const std::string& user) {
  Operation op(context_, time_limit_);
  Ref<SecretService> secrets(op.service());
  const auto attributes = entry_attributes(service, user);
  ItemList found;
  search(op, secrets.get(), attributes.get(),
         static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), found);
  if (found.size() == 0) return std::nullopt;
  if (found.size() > 1) throw ambiguous(found);
  SecretItem* item = found.first();
  // The search loads the secrets of unlocked items only (see locked() above).
  if (secret_item_get_locked(item)) throw locked("the keyring that holds the entry is locked");
  SecretValue* value = secret_item_get_secret(item);
  if (!value) {
    // The search passes over a secret it could not load (a keyring restarted meanwhile no longer knows
    // the session): asked for on its own, the store says why.
    auto result = op.wait([&](GCancellable* c, GAsyncReadyCallback done, gpointer data) {
      secret_item_load_secret(item, c, done, data);
    });
    GError* error = nullptr;
    if (!secret_item_load_secret_finish(item, result.get(), &error)) {
      if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        g_error_free(error);
        throw locked("the keyring that holds the entry is locked");
      }
      op.fail(error);
    }
    value = secret_item_get_secret(item);
    if (!value) throw locked("the keyring that holds the entry is locked");
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes, length);
  secret_value_unref(value);
  if (!g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr)) {
    throw StoreError{ErrorKind::BadEncoding, "", "", 0};
  }
  return secret;
}

void SecretStore::save_once(const std::string& service, const std::string& user, const std::string& secret) {
  Operation op(context_, time_limit_);
  Ref<SecretService> secrets(op.service());
  const auto attributes = entry_attributes(service, user);
  ItemList found;
  search(op, secrets.get(), attributes.get(), SECRET_SEARCH_ALL, found);
  if (found.size() > 1) throw ambiguous(found);
  if (found.size() == 0) {
    // Some Secret Services ask the user to unlock a collection that an item is created in; tell it as locked.
    Ref<SecretCollection> collection(op.default_collection(secrets.get()));
    if (collection && secret_collection_get_locked(collection.get())) {
      throw locked("the keyring that would hold the entry is locked");
    }
  }

  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* error = nullptr;
  if (found.size() == 1) {
    // Replace the secret of the item where it is, whichever collection holds it.
    SecretItem* item = found.first();
    auto result = op.wait([&](GCancellable* c, GAsyncReadyCallback done, gpointer data) {
      secret_item_set_secret(item, value, c, done, data);
    });
    secret_item_set_secret_finish(item, result.get(), &error);
  } else {
    const std::string label = user + "." + service;
    auto result = op.wait([&](GCancellable* c, GAsyncReadyCallback done, gpointer data) {
      secret_service_store(secrets.get(), entry_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                           label.c_str(), value, c, done, data);
    });
    secret_service_store_finish(secrets.get(), result.get(), &error);
  }
  secret_value_unref(value);
  if (error) op.fail(error);
}

bool SecretStore::remove_once(const std::string& service, const std::string& user) {
  Operation op(context_, time_limit_);
  Ref<SecretService> secrets(op.service());
  const auto attributes = entry_attributes(service, user);
  // Locked items too: the Secret Service's own clear passes them over, and a sign-out must not leave the
  // session behind for the next start once the keyring is unlocked.
  ItemList found;
  search(op, secrets.get(), attributes.get(), SECRET_SEARCH_ALL, found);
  for (GList* node = found.items; node; node = node->next) delete_item(op, SECRET_ITEM(node->data));
  return found.size() > 0;
}

}  // namespace durnavel::gtk
