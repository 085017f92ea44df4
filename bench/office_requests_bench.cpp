// The page's office requests over HTTPS, one after another as its polls make them: on the program's one
// transfer thread, which keeps its connection, against a fresh connection (and TLS handshake) for every
// request, as each request once had, in interleaved rounds against a local HTTPS server. Measured: the time
// per request and this process's CPU time per request.
// Run: cmake --build build --target office_requests_bench && build/bench/office_requests_bench
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "shell/http_transfers.hpp"

namespace {

namespace fs = std::filesystem;
using namespace durnavel;
using namespace durnavel::bench;

constexpr int kRequests = 100;
constexpr int kRounds = 5;

// A local HTTPS server that keeps connections, as the office's does; it prints its port and process id.
constexpr const char* kServer = R"(
import http.server, os, ssl, sys
class Answer(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    def do_GET(self):
        body = b'{"batches":[]}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], os.getpid(), flush=True)
server.serve_forever()
)";

double cpu_ms() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void request(shell::HttpTransfers& transfers, const std::string& url, const shell::HttpLimits& limits) {
  shell::HttpRequest get;
  get.url = url;
  std::promise<shell::HttpTransfers::Outcome> done;
  transfers.start(
      shell::HttpExchange(
          get, limits, [](std::string_view) { return true; }, std::make_shared<std::atomic<bool>>(false)),
      [&done](shell::HttpTransfers::Outcome outcome) { done.set_value(std::move(outcome)); });
  const auto outcome = done.get_future().get();
  const auto* response = std::get_if<shell::HttpResponse>(&outcome);
  if (!response || response->status != 200) {
    std::fprintf(stderr, "request failed: %s\n", response ? "status" : std::get<Failure>(outcome).what());
    std::abort();
  }
}

struct Figures {
  double wall_ms;
  double cpu_ms;
};

// `kRequests` requests, each on the kept connection or on a client of its own.
Figures requests(const std::string& url, const shell::HttpLimits& limits, bool kept) {
  auto shared = std::make_unique<shell::HttpTransfers>();
  const double cpu_before = cpu_ms();
  const auto start = Steady::now();
  for (int i = 0; i < kRequests; ++i) {
    if (kept) {
      request(*shared, url, limits);
    } else {
      shell::HttpTransfers own;
      request(own, url, limits);
    }
  }
  return {millis(Steady::now() - start) / kRequests, (cpu_ms() - cpu_before) / kRequests};
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "durnavel-bench-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(pattern.data());
  const fs::path cert = scratch / "cert.pem", key = scratch / "key.pem", script = scratch / "server.py";
  const std::string make_cert =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
      "subjectAltName=DNS:localhost -keyout '" +
      key.string() + "' -out '" + cert.string() + "' 2>/dev/null";
  if (std::system(make_cert.c_str()) != 0) return 1;
  std::FILE* out = std::fopen(script.c_str(), "w");
  std::fputs(kServer, out);
  std::fclose(out);
  const std::string command =
      "exec python3 '" + script.string() + "' '" + cert.string() + "' '" + key.string() + "'";
  std::FILE* server = ::popen(command.c_str(), "r");
  int port = 0, pid = 0;
  if (!server || std::fscanf(server, "%d %d", &port, &pid) != 2) return 1;

  shell::HttpLimits limits;
  limits.ca_file = cert.string();
  const std::string url = "https://localhost:" + std::to_string(port) + "/api/v2/batches";
  std::vector<double> kept_wall, kept_cpu, fresh_wall, fresh_cpu;
  for (int round = 0; round < kRounds; ++round) {
    const Figures kept = requests(url, limits, true);
    const Figures fresh = requests(url, limits, false);
    kept_wall.push_back(kept.wall_ms);
    kept_cpu.push_back(kept.cpu_ms);
    fresh_wall.push_back(fresh.wall_ms);
    fresh_cpu.push_back(fresh.cpu_ms);
  }
  std::printf("%d HTTPS requests one after another, per request, median of %d rounds:\n", kRequests, kRounds);
  std::printf("  kept connection:           %6.2f ms, %6.2f ms CPU\n", median(kept_wall), median(kept_cpu));
  std::printf("  a connection each request: %6.2f ms, %6.2f ms CPU\n", median(fresh_wall), median(fresh_cpu));
  std::printf("  fresh / kept: %.1fx time, %.1fx CPU\n", median(fresh_wall) / median(kept_wall),
              median(fresh_cpu) / median(kept_cpu));
  std::fflush(stdout);
  ::kill(pid, SIGTERM);
  ::pclose(server);
  fs::remove_all(scratch);
  return 0;
}
