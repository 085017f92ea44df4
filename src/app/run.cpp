#include "app/run.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>

#include "dispatch/app.hpp"
#include "base/runtime.hpp"
#include "app/setup.hpp"

namespace durnavel {

namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

struct ConfigJob {
  config::AssetDescriptor assets;
  std::optional<config::AppConfig> result;
  std::string error;
};

void* build_config_job(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  try {
    job->result = config::build_context(std::move(job->assets));
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

}  // namespace

config::AppConfig build_config_on_own_thread(config::AssetDescriptor assets) {
  ConfigJob job{std::move(assets), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStackBytes);
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, build_config_job, &job);
  pthread_attr_destroy(&attr);
  if (created != 0) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    std::exit(101);
  }
  pthread_setname_np(thread, "config-builder");
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::cerr << "building the application configuration failed: " << job.error << "\n";
    std::exit(101);
  }
  return std::move(*job.result);
}

[[noreturn]] void run(shell::Shell& shell, const config::AppConfig& config, std::vector<std::string> args) {
  ::signal(SIGPIPE, SIG_IGN);
  Runtime runtime;
  App app(shell, runtime, config);
  const int code = shell.run(make_hooks(app, std::move(args)));
  // The process ends here: background tasks (the engine's long poll among them) are not waited for.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace durnavel
